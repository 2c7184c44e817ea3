/* The floor of a trivial install: a program that does the plugin's steps for
   one and nothing else. It reads the request, decodes the task input from its
   header, writes the script into a fresh folder, checks it with `bash -n`,
   runs it with its output on two pipes, removes the folder, answers, and
   appends the plugin's three log lines.
     install_probe LOG < REQUEST
   Built with `cc -static -O2` and timed by bench/floors. No error handling
   beyond giving up: it is a measuring stick, not a plugin. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* environ hands this process's environment to both bash runs started by spawn_bash. */
extern char** environ;

static void die(const char* what) {
  perror(what);
  exit(1);
}

/* Decodes standard Base64 from `in` into `out` bit by bit: each character adds six bits to `acc`,
   and whenever eight or more are pending the top eight leave as one byte. It stops at the first
   '=' or after n characters, so four characters give 24 bits and three bytes, while two characters
   give 12 bits, one byte, and four leftover bits that are dropped. */
static size_t base64_decode(const char* in, size_t n, char* out) {
  static signed char value[256];
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  /* The table is rebuilt on every call, and -1 marks every byte outside the alphabet so that any
     such byte ends the program. */
  memset(value, -1, sizeof value);
  for (int i = 0; i < 64; i++) value[(unsigned char)alphabet[i]] = (signed char)i;
  size_t o = 0;
  unsigned bits = 0, acc = 0;
  for (size_t i = 0; i < n && in[i] != '='; i++) {
    int v = value[(unsigned char)in[i]];
    if (v < 0) die("base64");
    /* Older bits shift out of the unsigned `acc` harmlessly, because only the low bits+8 bits are
       ever read back. */
    acc = (acc << 6) | (unsigned)v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[o++] = (char)(acc >> bits);
    }
  }
  return o;
}

/* The JSON string value of `key` in `json`, unescaped into `out`. */
static size_t json_string(const char* json, const char* key, char* out) {
  /* The quoted pattern must fit in 64 bytes, and snprintf truncates a longer key. */
  char quoted[64];
  snprintf(quoted, sizeof quoted, "\"%s\":\"", key);
  const char* p = strstr(json, quoted);
  if (p == NULL) die(key);
  p += strlen(quoted);
  size_t o = 0;
  for (; *p != '"'; p++) {
    if (*p != '\\') {
      out[o++] = *p;
      continue;
    }
    switch (*++p) {
      case 'n': out[o++] = '\n'; break;
      case 't': out[o++] = '\t'; break;
      case 'r': out[o++] = '\r'; break;
      default: out[o++] = *p; break;
    }
  }
  out[o] = 0;
  return o;
}

/* Runs /bin/bash with standard input from /dev/null, as "bash -n PATH" when `check` is set and as
   "bash PATH" otherwise. An `out` or `err` of -1 leaves that stream shared with this process. */
static pid_t spawn_bash(const char* check, const char* path, int out, int err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
  char* argv[4] = {"bash", NULL, NULL, NULL};
  int i = 1;
  if (check != NULL) argv[i++] = (char*)check;
  argv[i] = (char*)path;
  pid_t pid;
  if (posix_spawn(&pid, "/bin/bash", &actions, NULL, argv, environ) != 0) die("spawn");
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/* Returns the raw wait status, which is 0 only for a normal exit with status 0. */
static int wait_for(pid_t pid) {
  int status;
  if (waitpid(pid, &status, 0) != pid) die("waitpid");
  return status;
}

/* Formats the local time to microseconds (tv_nsec / 1000), the fixed host, service and execution
   fields, and the text, then sends the whole line in one write call. */
static void log_line(int fd, const char* text) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  char line[512];
  int n = snprintf(line, sizeof line, "%04d/%02d/%02d %02d:%02d:%02d.%06ld vm PATCHING-PLUGIN bench-1 probe.c:1: INFO   %s\n",
                   tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ts.tv_nsec / 1000, text);
  if (write(fd, line, (size_t)n) != n) die("log");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: install_probe LOG < REQUEST\n");
    return 2;
  }
  /* Static, so the 64 KiB buffers live off the stack and start zeroed, and the read keeps the last
     byte free so that `request` stays NUL-terminated for strstr. */
  static char request[65536], input[65536], script[65536];
  size_t len = 0;
  for (ssize_t n; (n = read(0, request + len, sizeof request - 1 - len)) > 0;) len += (size_t)n;
  /* The leading CR LF in the pattern makes the header name match only at the start of a line. */
  const char* header = strstr(request, "\r\nKestrivan-Plugin-Task-Input: ");
  if (header == NULL) die("task input");
  header += strlen("\r\nKestrivan-Plugin-Task-Input: ");
  /* The header value runs to the next CR LF, and the decoded JSON is NUL-terminated for
     json_string. */
  input[base64_decode(header, (size_t)(strstr(header, "\r\n") - header), input)] = 0;
  size_t script_len = json_string(input, "body", script);

  int log = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) die("open log");
  log_line(log, "Received installation request for appID: bench");
  log_line(log, "Processing installation for execution ID: bench-1");

  char folder[64], path[96];
  /* Failures of the parent mkdirs, such as the folder already existing, are ignored; only the
     per-process folder must be new. */
  mkdir("temp", 0755);
  mkdir("temp/patches", 0755);
  snprintf(folder, sizeof folder, "temp/patches/scripts%d", getpid());
  if (mkdir(folder, 0700) != 0) die("mkdir");
  snprintf(path, sizeof path, "%s/s.sh", folder);
  /* O_EXCL refuses a file that is already there, so a leftover script is never reused. */
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0 || write(fd, script, script_len) != (ssize_t)script_len || close(fd) != 0) die("script");

  /* bash -n parses the script without running it, and any nonzero status ends the probe before the
     real run. */
  if (wait_for(spawn_bash("-n", path, -1, -1)) != 0) die("bash -n");
  int out[2], err[2];
  /* dup2 in the child clears close-on-exec on descriptors 1 and 2, so only those copies of the
     write ends reach the script. */
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) die("pipe");
  pid_t pid = spawn_bash(NULL, path, out[1], err[1]);
  /* The parent drops its write ends so that a read returns 0 once the child side closes. */
  close(out[1]);
  close(err[1]);
  static char captured[2][65536];
  size_t got[2] = {0, 0};
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  /* Each stream is closed on a read of 0 or -1, and once a 64 KiB buffer is full the read asks for
     zero bytes, returns 0 and closes that stream too. */
  for (int open_streams = 2; open_streams > 0;) {
    if (poll(fds, 2, -1) < 0) die("poll");
    for (int i = 0; i < 2; i++) {
      /* Closed entries hold fd -1, which poll ignores and this check skips. */
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, captured[i] + got[i], sizeof captured[i] - got[i]);
      if (n > 0) {
        got[i] += (size_t)n;
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_streams--;
      }
    }
  }
  /* The child is reaped only after both of its pipes have reached their end. */
  int status = wait_for(pid);
  unlink(path);
  rmdir(folder);
  while (got[0] > 0 && captured[0][got[0] - 1] == '\n') got[0]--;

  char response[70000];
  /* The status reads "Success" only for wait status 0, and %.*s bounds each capture by its byte
     count because the captures carry no terminator. */
  int n = snprintf(response, sizeof response,
                   "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\n"
                   "Kestrivan-Plugin-Broker-Path: /patching_execution_result\r\n"
                   "Kestrivan-Plugin-Persist-Data: true\r\nX-Request-Id: bench-1\r\n\r\n"
                   "{\"executionID\":\"bench-1\",\"status\":\"%s\",\"stdout\":\"%.*s\",\"stderr\":\"%.*s\","
                   "\"metadata\":\"{\\\"appID\\\":\\\"bench\\\"}\",\"timestampUTC\":\"2026-01-01T00:00:00.000000000Z\"}",
                   status == 0 ? "Success" : "Failed", (int)got[0], captured[0], (int)got[1], captured[1]);
  if (write(1, response, (size_t)n) != n) die("write");
  /* The third log line comes after the response has been written. */
  log_line(log, "Installation completed successfully for execution ID bench-1");
  return 0;
}
