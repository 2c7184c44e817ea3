/* Runs a command and reports what it alone used, without its children:
     run_measured REPORT PROGRAM [ARG...]
   writes "self_cpu_us children_cpu_us peak_rss_kb wall_us exit_status total_cpu_us"
   to REPORT.
   The split comes from /proc/PID/stat read while the finished process is
   still a zombie (waitid with WNOWAIT): utime/stime are its own threads,
   cutime/cstime the children it reaped. Peak RSS is the kernel's high-water
   mark over the process and its reaped children. total_cpu_us is the
   precise user + system time of the process and its reaped children (from
   wait4), for runs too short for the tick counts of /proc. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: run_measured REPORT PROGRAM [ARG...]\n");
    return 2;
  }
  long long start = now_us();
  pid_t pid = fork();
  if (pid < 0) return perror("fork"), 2;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  siginfo_t info;
  if (waitid(P_PID, pid, &info, WEXITED | WNOWAIT) != 0) return perror("waitid"), 2;
  long long wall = now_us() - start;

  char path[64], buf[4096];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* f = fopen(path, "r");
  size_t n = f ? fread(buf, 1, sizeof buf - 1, f) : 0;
  if (f) fclose(f);
  buf[n] = '\0';
  /* Fields after the command name, which may hold spaces: state is field 3,
     utime..cstime are fields 14..17. */
  char* p = strrchr(buf, ')');
  unsigned long long t[4] = {0, 0, 0, 0};
  if (p) {
    p += 2;
    for (int field = 3; field < 14 && p; ++field) p = strchr(p, ' '), p = p ? p + 1 : p;
    if (p) sscanf(p, "%llu %llu %llu %llu", &t[0], &t[1], &t[2], &t[3]);
  }
  double tick_us = 1e6 / (double)sysconf(_SC_CLK_TCK);

  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return perror("wait4"), 2;

  FILE* out = fopen(argv[1], "w");
  if (!out) return perror(argv[1]), 2;
  long long total = (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
                    usage.ru_stime.tv_usec;
  fprintf(out, "%lld %lld %ld %lld %d %lld\n", (long long)((t[0] + t[1]) * tick_us),
          (long long)((t[2] + t[3]) * tick_us), usage.ru_maxrss, wall,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), total);
  fclose(out);
  return 0;
}
