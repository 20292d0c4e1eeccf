/* bench_pinger daemon|echo SOCKET COUNT
 * Sends COUNT pings, each on a connection of its own as the application makes them, and prints
 * the time of each round trip in nanoseconds, one per line: from the connection to the answer,
 * the helper daemon's ready line included. Exits 1 on the first answer that is not the one
 * expected. */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

static const char kPing[] = "{\"selector\":\"pingWithReply:\"}\n";
static const char kVersion[] = "{\"version\":2}\n";
static const char kReady[] = "ready\n";

static long long now(void) {
    struct timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return (long long)time.tv_sec * 1000000000LL + time.tv_nsec;
}

/* Reads one line into `line` (NUL-terminated); 0 when it ended first. */
static int readLine(int fd, char* line, size_t size) {
    size_t length = 0;
    while (length + 1 < size) {
        const ssize_t count = read(fd, line + length, size - 1 - length);
        if (count <= 0) {
            break;
        }
        length += (size_t)count;
        if (line[length - 1] == '\n') {
            line[length] = '\0';
            return 1;
        }
    }
    line[length] = '\0';
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4 || (strcmp(argv[1], "daemon") != 0 && strcmp(argv[1], "echo") != 0) ||
        strlen(argv[2]) >= sizeof(((struct sockaddr_un*)0)->sun_path)) {
        fprintf(stderr, "usage: bench_pinger daemon|echo SOCKET COUNT\n");
        return 64;
    }
    const int daemon = strcmp(argv[1], "daemon") == 0;
    const char* expected = daemon ? kVersion : kPing;
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, argv[2]);
    const int count = atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        char line[4097];
        const long long start = now();
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) {
            perror("bench_pinger: connect");
            return 1;
        }
        if (daemon && (!readLine(fd, line, sizeof line) || strcmp(line, kReady) != 0)) {
            fprintf(stderr, "bench_pinger: not ready: %s\n", line);
            return 1;
        }
        if (write(fd, kPing, sizeof kPing - 1) != (ssize_t)(sizeof kPing - 1) ||
            !readLine(fd, line, sizeof line) || strcmp(line, expected) != 0) {
            fprintf(stderr, "bench_pinger: answer: %s\n", line);
            return 1;
        }
        const long long end = now();
        close(fd);
        printf("%lld\n", end - start);
    }
    return 0;
}
