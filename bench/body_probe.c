/* The floor of a script delivered in the request body: a program that does
   the plugin's work on such a request and nothing else. It reads the head,
   reads the body whole into one buffer sized from Content-Length, decodes
   its Base64 in place, finds the executor, unescapes the script's JSON
   string in place, and answers.
     body_probe < REQUEST
   Built with `cc -static -O2` and timed by bench/floors. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static void die(const char* what) {
  perror(what);
  exit(1);
}

static size_t base64_decode_in_place(char* text, size_t n) {
  static signed char value[256];
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  memset(value, -1, sizeof value);
  for (int i = 0; i < 64; i++) value[(unsigned char)alphabet[i]] = (signed char)i;
  const unsigned char* in = (const unsigned char*)text;
  size_t o = 0, i = 0;
  while (n > 0 && text[n - 1] == '=') n--;
  for (; i + 4 <= n; i += 4) {
    int a = value[in[i]], b = value[in[i + 1]], c = value[in[i + 2]], d = value[in[i + 3]];
    if ((a | b | c | d) < 0) die("base64");
    unsigned v = (unsigned)a << 18 | (unsigned)b << 12 | (unsigned)c << 6 | (unsigned)d;
    text[o++] = (char)(v >> 16);
    text[o++] = (char)(v >> 8);
    text[o++] = (char)v;
  }
  unsigned acc = 0, bits = 0;
  for (; i < n; i++) {
    acc = acc << 6 | (unsigned)value[in[i]];
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      text[o++] = (char)(acc >> bits);
    }
  }
  return o;
}

/* Unescapes the JSON string that begins after `key` in place. */
static void unescape_in_place(char* json, const char* key) {
  char* p = strstr(json, key);
  if (p == NULL) die(key);
  p += strlen(key);
  char* out = p;
  for (; *p != '"'; p++) {
    if (*p == 0) die("unterminated string");
    if (*p != '\\') {
      *out++ = *p;
      continue;
    }
    switch (*++p) {
      case 'n': *out++ = '\n'; break;
      case 't': *out++ = '\t'; break;
      case 'r': *out++ = '\r'; break;
      default: *out++ = *p; break;
    }
  }
  *out = 0;
}

int main(void) {
  char head[8192];
  size_t len = 0;
  char* end = NULL;
  while (end == NULL) {
    ssize_t n = read(0, head + len, 1);  // byte by byte up to the blank line, as a strict reader must
    if (n <= 0) die("head");
    len += (size_t)n;
    head[len] = 0;
    end = len >= 4 ? strstr(head + len - 4, "\r\n\r\n") : NULL;
  }
  const char* cl = strstr(head, "Content-Length: ");
  if (cl == NULL) die("Content-Length");
  size_t body_len = strtoull(cl + strlen("Content-Length: "), NULL, 10);
  // Huge pages, as the plugin asks for: for a buffer this size the faults of
  // small pages would be most of the work.
  char* body = mmap(NULL, body_len + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (body == MAP_FAILED) die("mmap");
  madvise(body, body_len + 1, MADV_HUGEPAGE);
  size_t got = 0;
  while (got < body_len) {
    ssize_t n = read(0, body + got, body_len - got);
    if (n <= 0) die("body");
    got += (size_t)n;
  }
  size_t decoded = base64_decode_in_place(body, body_len);
  body[decoded] = 0;
  if (strstr(body, "\"executor\":\"nosuchshell\"") == NULL) die("executor");
  unescape_in_place(body, "\"body\":\"");
  munmap(body, body_len + 1);
  static const char response[] =
      "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/json\r\n"
      "Kestrivan-Plugin-Broker-Path: /patching_execution_result\r\n"
      "Kestrivan-Plugin-Persist-Data: true\r\nX-Request-Id: bench-1\r\n\r\n"
      "{\"executionID\":\"bench-1\",\"status\":\"Failed\",\"stdout\":\"\",\"stderr\":\"unknown executor\"}";
  if (write(1, response, sizeof response - 1) != (ssize_t)(sizeof response - 1)) die("write");
  return 0;
}
