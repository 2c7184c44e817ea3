/* The floor for one whole run: start, read the request to its end, write a
   fixed response, exit. bench/requests compares the plugin against it. */
#include <string.h>
#include <unistd.h>

static const char response[] =
    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\n"
    "Kestrivan-Plugin-Broker-Path: /patching_postpone_result\r\n"
    "Kestrivan-Plugin-Persist-Data: true\r\nX-Request-Id: bench-1\r\n\r\n"
    "{\"timestampUTC\":\"2024-01-01T00:00:00.000000000Z\",\"metadata\":\"\"}";

int main(void) {
  char buf[4096];
  while (read(0, buf, sizeof buf) > 0) {
  }
  size_t left = sizeof response - 1;
  const char* p = response;
  while (left > 0) {
    ssize_t n = write(1, p, left);
    if (n <= 0) return 1;
    p += n;
    left -= (size_t)n;
  }
  return 0;
}
