/* A stand-in for the installer: loads libSV_Installation.so with dlopen, calls one export by name
 * and prints its result. It has no Qt of its own, so the library must make its application.
 *
 *   setup_host <library> <export> [argument]
 *
 * AccountAdd takes the folder (none: the temporary accounts file), TCPPortCheck the port and
 * LicenseAgreementStepShow the accepted flag (a number). Prints "<export> = <result>" for exports
 * with a result, "<export> returned" for the others. Exit status 0, or 2 for a usage or loading
 * error. Run it under xvfb-run to see a page. */

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*TAccountAdd)(const char *, uint8_t);
typedef const char *(*TTextResult)(void);
typedef int32_t (*TIntResult)(void);
typedef int32_t (*TPortCheck)(int32_t);
typedef int32_t (*TStepShow)(int16_t);
typedef void (*TNoResult)(void);

int main(int argc, char **argv)
{
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: %s <library> <export> [argument]\n", argv[0]);
        return 2;
    }
    const char *name = argv[2];
    const char *argument = argc == 4 ? argv[3] : NULL;
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    void *symbol = dlsym(library, name);
    if (!symbol) {
        fprintf(stderr, "no export %s\n", name);
        return 2;
    }
    /* A data pointer to a function pointer, as dlsym requires. */
    if (strcmp(name, "AccountAdd") == 0) {
        TAccountAdd call;
        memcpy(&call, &symbol, sizeof call);
        call(argument, argument != NULL);
        printf("%s returned\n", name);
    } else if (strcmp(name, "AccountsTempFLPGet") == 0) {
        TTextResult call;
        memcpy(&call, &symbol, sizeof call);
        printf("%s = %s\n", name, call());
    } else if (strcmp(name, "TCPPortCheck") == 0) {
        TPortCheck call;
        memcpy(&call, &symbol, sizeof call);
        printf("%s = %d\n", name, (int)call(argument ? (int32_t)strtol(argument, NULL, 10) : 0));
    } else if (strcmp(name, "LicenseAgreementStepShow") == 0) {
        TStepShow call;
        memcpy(&call, &symbol, sizeof call);
        printf("%s = %d\n", name, (int)call(argument ? (int16_t)strtol(argument, NULL, 10) : 0));
    } else if (strcmp(name, "DXWarningDialogShow") == 0 || strcmp(name, "CapturedDataRemove") == 0) {
        TNoResult call;
        memcpy(&call, &symbol, sizeof call);
        call();
        printf("%s returned\n", name);
    } else {
        TIntResult call;
        memcpy(&call, &symbol, sizeof call);
        printf("%s = %d\n", name, (int)call());
    }
    fflush(stdout);
    return 0;
}
