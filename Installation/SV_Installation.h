#ifndef SV_INSTALLATION_H
#define SV_INSTALLATION_H

/* The exports of libSV_Installation.so, which an installer loads (dlopen) and calls by name while
 * it installs or removes the product. Plain C: strings are zero-terminated UTF-8, Booleans are
 * non-zero for true. Every call is synchronous and modal while its page is open. No call lets a
 * failure escape: its text goes to stderr and an integer result reads 0.
 *
 * The pages need a Qt widget application: the installer's own when it has one, else the library
 * makes one on the first call that shows a page and keeps it for the process's life (the library
 * is never unloaded). Qt allows one thread only: every call that uses it must come from the thread
 * that made that application; a call from another thread is refused (stderr, 0). AccountsTempFLPGet,
 * TCPPortCheck and CamvexGalleryInstalled may come from any thread. The product's settings are those
 * of the user the installer runs as. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SV_INSTALLATION_EXPORT __attribute__((visibility("default")))
#else
#define SV_INSTALLATION_EXPORT
#endif

/* Shows the "New User" account dialog on "Accounts.fca" in the folder when useFolder is non-zero
 * and the folder is given, else on the file AccountsTempFLPGet names. */
SV_INSTALLATION_EXPORT void AccountAdd(const char *folder, uint8_t useFolder);

/* The full name of "Accounts.fca" in a folder of its own that only this user can enter, made on the
 * first call; the same pointer every time, valid for the process's life. "" when no such folder can
 * be made. */
SV_INSTALLATION_EXPORT const char *AccountsTempFLPGet(void);

/* The remote-access account page; 1 when it closed with an account set up that can be used, else 0.
 * Run as root it needs QTWEBENGINE_DISABLE_SANDBOX=1 in the environment (the page's browser cannot
 * sandbox itself there), else it answers 0 at once. */
SV_INSTALLATION_EXPORT int32_t RemoteAccessAccountSetup(void);

/* 1 when a remote-access account is set up (user name and token known, status not unknown). */
SV_INSTALLATION_EXPORT int32_t RemoteAccessAccountSpecified(void);

/* 1 when a TCP server could listen on the port on every local address, else 0 (also for ports
 * outside 1-65535). The port is free again when the call returns. */
SV_INSTALLATION_EXPORT int32_t TCPPortCheck(int32_t port);

/* The warning that video capture is missing, modal. */
SV_INSTALLATION_EXPORT void DXWarningDialogShow(void);

/* Removes the captured footage below the footage root of the product's settings (by default the
 * main program's "Kivo Rizi Footage"), showing its progress page. */
SV_INSTALLATION_EXPORT void CapturedDataRemove(void);

/* Always 0. */
SV_INSTALLATION_EXPORT int32_t CamvexGalleryInstalled(void);

/* The licence agreement page, with "accept" chosen when accepted is non-zero, else "refuse". The
 * result: 0 none, 1 cancelled, 2 Next, 3 Back. */
SV_INSTALLATION_EXPORT int32_t LicenseAgreementStepShow(int16_t accepted);

#ifdef __cplusplus
}
#endif

#endif
