/* The floor of the error path's call stack: what GCC's libbacktrace costs to
   name one address of a program (function, file, line) from its debug
   information, the way the plugin names the frames of a coded error.
     symbolize_probe PROGRAM ADDRESS      (ADDRESS in hex, e.g. from nm)
   prints the frame it found. Built and timed by bench/floors. */
#include <backtrace.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void on_error(void* data, const char* msg, int errnum) {
  (void)data;
  fprintf(stderr, "libbacktrace: %s (%d)\n", msg, errnum);
}

static int on_frame(void* data, uintptr_t pc, const char* file, int line, const char* function) {
  (void)data;
  (void)pc;
  printf("%s\n\t%s:%d\n", function ? function : "unknown", file ? file : "unknown", line);
  return 0;
}

static void on_symbol(void* data, uintptr_t pc, const char* symbol, uintptr_t value, uintptr_t size) {
  (void)data, (void)pc, (void)value, (void)size;
  printf("symbol %s\n", symbol ? symbol : "unknown");
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: symbolize_probe PROGRAM ADDRESS\n");
    return 2;
  }
  struct backtrace_state* state = backtrace_create_state(argv[1], 0, on_error, NULL);
  uintptr_t pc = (uintptr_t)strtoull(argv[2], NULL, 16);
  backtrace_pcinfo(state, pc, on_frame, on_error, NULL);
  backtrace_syminfo(state, pc, on_symbol, on_error, NULL);
  return 0;
}
