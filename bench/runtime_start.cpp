// The C++ runtime's own start: a program that makes a std::string of its
// argument and writes it, and does nothing else. The benchmark links it as
// each build of qel links the runtime (linked in, or the shared libstdc++):
// its time against cat's is what any C++ program linked that way pays
// before main.
//
//   runtime_start TEXT
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    const std::string text = argc > 1 ? argv[1] : "";
    return ::write(1, text.data(), text.size()) >= 0 ? 0 : 1;
}
