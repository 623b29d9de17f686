/* Times two commands side by side: A B A B ..., each run's whole process
 * from spawn to exit, standard input from a file. Standard output is a file
 * that is removed before each run starts (freeing the last run's pages is
 * not timed), or, when OUT is |PROG, a pipe into PROG (say |cat), which
 * writes to /dev/null: the run is timed until both have exited. Prints the
 * median of A, the median of B and the median of the ratios A/B of the
 * pairs, in seconds. With PAIRS_CPUS=W,R in the environment every run is
 * held to processor W and its reader to processor R, so that both commands
 * of a pair run on the same two processors: how fast a pipe is depends on
 * which two processors its ends are on (on a virtual machine, on where the
 * host puts them), and the scheduler would choose anew for each run.
 *
 *   pairs PAIRS IN OUT A... -- B...
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static pid_t spawn(char **argv, posix_spawn_file_actions_t *actions) {
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], actions, NULL, argv, environ) != 0) {
        perror(argv[0]);
        exit(1);
    }
    return pid;
}

static void reap(pid_t pid, const char *name) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", name);
        exit(1);
    }
}

static int writer_cpu = -1, reader_cpu = -1;
static cpu_set_t all_cpus;

/* Children inherit this process's processors: it holds itself to `cpu`
 * while it starts one, and takes all of its own back after. */
static void hold_to(int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

static double run(char **argv, const char *in, const char *out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
    const int into_pipe = out[0] == '|';
    int ends[2] = {-1, -1};
    posix_spawn_file_actions_t reader_actions;
    if (into_pipe) {
        if (pipe(ends) != 0) {
            perror("pipe");
            exit(1);
        }
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        posix_spawn_file_actions_init(&reader_actions);
        posix_spawn_file_actions_adddup2(&reader_actions, ends[0], 0);
        posix_spawn_file_actions_addclose(&reader_actions, ends[0]);
        posix_spawn_file_actions_addclose(&reader_actions, ends[1]);
        posix_spawn_file_actions_addopen(&reader_actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        struct stat st;
        if (stat(out, &st) == 0 && S_ISREG(st.st_mode)) unlink(out);
        posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    char *reader_argv[] = {(char *)out + 1, NULL};
    const double start = now();
    pid_t reader = 0;
    if (into_pipe) {
        hold_to(reader_cpu);
        reader = spawn(reader_argv, &reader_actions);
    }
    hold_to(writer_cpu);
    const pid_t pid = spawn(argv, &actions);
    if (writer_cpu >= 0) sched_setaffinity(0, sizeof all_cpus, &all_cpus);
    if (into_pipe) {
        close(ends[0]);
        close(ends[1]);
        reap(reader, reader_argv[0]);
    }
    reap(pid, argv[0]);
    const double took = now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (into_pipe) posix_spawn_file_actions_destroy(&reader_actions);
    return took;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

static double median(double *v, int n) {
    qsort(v, (size_t)n, sizeof *v, by_value);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv) {
    if (argc < 7) return 2;
    const int pairs = atoi(argv[1]);
    const char *in = argv[2], *out = argv[3];
    char **a = argv + 4, **b = NULL;
    for (int i = 4; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            argv[i] = NULL;
            b = argv + i + 1;
        }
    }
    if (b == NULL || pairs < 1) return 2;
    sched_getaffinity(0, sizeof all_cpus, &all_cpus);
    const char *cpus = getenv("PAIRS_CPUS");
    if (cpus != NULL && sscanf(cpus, "%d,%d", &writer_cpu, &reader_cpu) != 2) return 2;
    double *ta = calloc((size_t)pairs, sizeof *ta), *tb = calloc((size_t)pairs, sizeof *tb);
    double *r = calloc((size_t)pairs, sizeof *r);
    run(a, in, out);  /* warm the page cache and the loader */
    run(b, in, out);
    for (int i = 0; i < pairs; ++i) {
        ta[i] = run(a, in, out);
        tb[i] = run(b, in, out);
        r[i] = ta[i] / tb[i];
    }
    printf("%.6f %.6f %.4f\n", median(ta, pairs), median(tb, pairs), median(r, pairs));
    return 0;
}
