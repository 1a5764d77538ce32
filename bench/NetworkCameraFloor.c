// The least work that recording a network camera takes, as a yardstick for Kivo's CPU per stored
// picture (bench/netcam_vs_motion.sh): libcurl reads the camera's Motion JPEG stream, the parts are
// cut by their Content-Length, and once a second the current picture is checked with libjpeg-turbo
// (a decode at 1/8 of its size reads every byte of it) and stored durably, byte for byte: a
// temporary made with O_CREAT | O_EXCL, written and synced, renamed into place without replacing
// anything, then the folder synced. No settings, no threads, no window.
//
//   network_camera_floor <stream URL> <folder> <seconds>
//
// Stores pictures as <folder>/NNNNNN.jpg (a taken name is an error: nothing is replaced) for that
// long, then prints "pictures stored: N". A part without Content-Length, over 8 MiB, or a picture
// that does not decode ends the run with an error: the bench streams are well formed.
#define _GNU_SOURCE
#include <curl/curl.h>
#include <turbojpeg.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

enum { PartMax = 8 << 20, HeaderMax = 16 << 10 };

struct Floor
{
    int folder;
    long long nextStoreNs;
    long stored;
    int failed;
    // Bytes received and not yet cut; a part's headers, then its body.
    unsigned char *buffer;
    size_t length;
    long long bodyLength; // -1 while the headers are read
    unsigned char *picture;
    size_t pictureLength;
    tjhandle decoder;
    unsigned char *pixels;
    size_t pixelsSize;
};

static long long monotonicNs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

static int fail(struct Floor *run, const char *what)
{
    fprintf(stderr, "network_camera_floor: %s\n", what);
    run->failed = 1;
    return 0;
}

static int decodes(struct Floor *run)
{
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (tjDecompressHeader3(run->decoder, run->picture, (unsigned long)run->pictureLength, &width, &height,
                            &subsampling, &colours) != 0)
        return 0;
    const tjscalingfactor eighth = {1, 8};
    const int scaledWidth = TJSCALED(width, eighth);
    const int scaledHeight = TJSCALED(height, eighth);
    const size_t size = (size_t)scaledWidth * (size_t)scaledHeight * 3;
    if (size > run->pixelsSize) {
        free(run->pixels);
        run->pixels = malloc(size);
        run->pixelsSize = run->pixels ? size : 0;
        if (!run->pixels)
            return 0;
    }
    return tjDecompress2(run->decoder, run->picture, (unsigned long)run->pictureLength, run->pixels,
                         scaledWidth, 0, scaledHeight, TJPF_BGR, 0) == 0
        || tjGetErrorCode(run->decoder) == TJERR_WARNING;
}

static int store(struct Floor *run)
{
    char temporary[32];
    char name[32];
    snprintf(temporary, sizeof temporary, ".%06ld.tmp", run->stored + 1);
    snprintf(name, sizeof name, "%06ld.jpg", run->stored + 1);
    const int file = openat(run->folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0)
        return 0;
    size_t written = 0;
    while (written < run->pictureLength) {
        const ssize_t count = write(file, run->picture + written, run->pictureLength - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += (size_t)count;
    }
    const int synced = written == run->pictureLength && fdatasync(file) == 0;
    if (close(file) != 0 || !synced
        || renameat2(run->folder, temporary, run->folder, name, RENAME_NOREPLACE) != 0
        || fsync(run->folder) != 0) {
        unlinkat(run->folder, temporary, 0);
        return 0;
    }
    ++run->stored;
    return 1;
}

// A whole part came: it becomes the current picture, stored when one is due.
static int partDone(struct Floor *run, const unsigned char *body, size_t length)
{
    memcpy(run->picture, body, length);
    run->pictureLength = length;
    const long long now = monotonicNs();
    if (now < run->nextStoreNs)
        return 1;
    while (run->nextStoreNs <= now)
        run->nextStoreNs += 1000000000LL;
    if (!decodes(run))
        return fail(run, "a picture does not decode");
    if (!store(run))
        return fail(run, "a picture could not be stored");
    return 1;
}

// The Content-Length among a part's header lines, -1 when it has none.
static long long contentLength(const unsigned char *headers, size_t length)
{
    static const char name[] = "\nContent-Length:";
    const size_t nameLength = sizeof name - 1;
    for (size_t at = 0; at + nameLength <= length; ++at) {
        if (strncasecmp((const char *)headers + at, name, nameLength) == 0)
            return strtoll((const char *)headers + at + nameLength, NULL, 10);
    }
    return -1;
}

// Cuts what the buffer holds into parts; false when the stream is not one the floor reads.
static int cut(struct Floor *run)
{
    size_t at = 0;
    for (;;) {
        if (run->bodyLength < 0) {
            const unsigned char *end = memmem(run->buffer + at, run->length - at, "\r\n\r\n", 4);
            if (!end) {
                if (run->length - at > HeaderMax)
                    return fail(run, "part headers too long");
                break;
            }
            const size_t headersLength = (size_t)(end - (run->buffer + at)) + 4;
            run->bodyLength = contentLength(run->buffer + at, headersLength);
            if (run->bodyLength < 0 || run->bodyLength > PartMax)
                return fail(run, "a part without Content-Length, or larger than 8 MiB");
            at += headersLength;
        }
        if (run->length - at < (size_t)run->bodyLength)
            break;
        if (!partDone(run, run->buffer + at, (size_t)run->bodyLength))
            return 0;
        at += (size_t)run->bodyLength;
        run->bodyLength = -1;
    }
    memmove(run->buffer, run->buffer + at, run->length - at);
    run->length -= at;
    return 1;
}

static size_t received(char *data, size_t size, size_t count, void *self)
{
    struct Floor *run = self;
    const size_t bytes = size * count;
    if (run->length + bytes > PartMax + HeaderMax) {
        fail(run, "a part larger than 8 MiB");
        return 0;
    }
    memcpy(run->buffer + run->length, data, bytes);
    run->length += bytes;
    return cut(run) ? bytes : 0;
}

int main(int argc, char **argv)
{
    if (argc != 4 || atoi(argv[3]) < 1) {
        fprintf(stderr, "usage: network_camera_floor <stream URL> <folder> <seconds>\n");
        return 2;
    }
    struct Floor run = {0};
    run.bodyLength = -1;
    run.folder = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    run.buffer = malloc(PartMax + HeaderMax);
    run.picture = malloc(PartMax);
    run.decoder = tjInitDecompress();
    if (run.folder < 0 || !run.buffer || !run.picture || !run.decoder) {
        fprintf(stderr, "network_camera_floor: cannot open %s or set up\n", argv[2]);
        return 2;
    }
    run.nextStoreNs = monotonicNs();

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL *easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, received);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, atol(argv[3]) * 1000L);
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    tjDestroy(run.decoder);
    printf("pictures stored: %ld\n", run.stored);
    if (run.failed)
        return 1;
    // The run ends at its time-out: any other end is the stream's failure.
    if (result != CURLE_OPERATION_TIMEDOUT || status != 200) {
        fprintf(stderr, "network_camera_floor: the stream ended: %s (status %ld)\n", curl_easy_strerror(result), status);
        return 1;
    }
    return 0;
}
