// One Kermit file receive on the USB port, into the configured upload destination.
#include "USBConfigManager.h"

#include "Daemonizer.h"
#include "KermitIO.h"
#include "QuelloProtocolServer.h"
#include "TetherSettings.h"

#include <cstdio>
#include <iostream>
#include <climits>
#include <unistd.h>

namespace {

constexpr unsigned kParamXferState = 518;   // 1 started, 2 complete, 8 failed
constexpr unsigned kParamXferResult = 520;  // 3 after a failure
constexpr unsigned kParamXferActive = 526;  // 0 after a failure
constexpr unsigned kStateStarted = 1;
constexpr unsigned kStateComplete = 2;
constexpr unsigned kStateFailed = 8;

} // namespace

// Runs a whole receive and returns only when it is complete, has failed or a stop signal was seen.
// Progress is reported through the server's parameters, and each way out sets _kermitMode back to
// 0, whatever the result.
void USBConfigManager::kermitXfer()
{
    _server->paramSetIfWritable(kParamXferState, kStateStarted);
    if (_uploadDir.empty() || _uploadFileName.empty()) {
        std::cerr << "Upload path and/or upload filename not set.  Aborting transfer." << std::endl;
        _server->paramSetIfWritable(kParamXferState, kStateFailed);
        _kermitMode = 0;
        return;
    }
    fprintf(stderr, "\nData Xfer Mode Engaged.  Passing control to kermit.\n");
    fprintf(stderr, "^C 3 times to abort.\n");
    kermit_set_ttyfd(_port);
    kermit_set_timeout_ms(TetherSettings::get().kermitTimeoutMs);

    // The upload name is handed to KermitIO without its folder, so a relative name resolves
    // against the current directory. That is why the process moves into the upload folder for the
    // transfer. If getcwd fails, the old folder is simply not restored.
    char oldDir[PATH_MAX];
    bool haveOldDir = getcwd(oldDir, sizeof oldDir) != nullptr;
    bool inUploadDir = chdir(_uploadDir.c_str()) == 0;

    // The engine's records live for this transfer only.
    k_data data;
    k_response response;
    bool failed = false;
    if (!inUploadDir) {
        perror("USBConfigManager::kermitXfer(): chdir()");
        _server->paramSetIfWritable(kParamXferState, kStateFailed);
        kermit_set_ttyfd(-1);
        _kermitMode = 0;
        fprintf(stderr, "\nReturning control to Quello protocol.\n");
        return;
    }
    // A failed initialisation reports only the state parameter, then still runs the common steps
    // at the end that restore the folder and release the port.
    if (kermit_init(&data, &response, _uploadFileName.c_str()) != 0) {
        _server->paramSetIfWritable(kParamXferState, kStateFailed);
        std::cerr << "Failed to initialize kermit library.  Data xfer not available." << std::endl;
    } else {
        std::cerr << "Kermit init succeed." << std::endl
                  << "Using packet length of " << 4096 << std::endl
                  << "Window slots: " << 31 << std::endl
                  << "File input buffer size: " << 1024 << std::endl
                  << "File output buffer size: " << 1024 << std::endl;
        int status = KX_OK;
        while (status != KX_ERROR && status != KX_DONE) {
            // Checked once per packet. readpkt resumes waiting after an interrupted read, so a
            // stop may take up to the packet time-out to be noticed.
            if (Daemonizer::isKilled()) {
                failed = true;
                break;
            }
            short slot = -1;
            unsigned char *buf = getrslot(&data, &slot);
            int len = buf ? readpkt(&data, buf, 4096) : 0;
            // A slot that received no packet is given back here; a filled one goes to kermit()
            // below together with its number.
            if (len < 1)
                freerslot(&data, slot);
            if (len < 0) {
                fprintf(stderr, "Got fatal error, giving up.\n");
                failed = true;
                break;
            }
            if (len == 0)
                fprintf(stderr, "Timed out reading packet, got 0 bytes.\n");
            // The engine also runs with length 0, so that it can react to the time-out and in the
            // end give up. Its status decides whether the loop goes on.
            status = kermit(K_RUN, &data, slot, len, const_cast<char *>(""), &response);
            if (status == KX_ERROR)
                fprintf(stderr, "kermit(K_RUN) returned an error.\n");
            else if (status == KX_DONE)
                fprintf(stderr, "Transfer finished.\n");
        }
        if (status == KX_ERROR)
            failed = true;
        if (!failed && status == KX_DONE) {
            _server->paramSetIfWritable(kParamXferState, kStateComplete);
            fprintf(stderr, "\nData Xfer Complete.\n");
            // A stop signal counted by now turns the result into a failure, and the state
            // parameter goes from 2 to 8.
            failed = Daemonizer::isKilled();
        }
        if (failed) {
            // Closing comes first. closefile removes the temporary file but keeps its name, which
            // kermit_discard_partial then returns for the message below.
            if (data.fileopen)
                closefile(&data, 'D', K_FABORT);
            // Only the temporary file of this receive goes; the destination keeps what it had.
            const char *partial = kermit_discard_partial();
            _server->paramSetIfWritable(kParamXferState, kStateFailed);
            _server->paramSetIfWritable(kParamXferResult, 3u);
            _server->paramSetIfWritable(kParamXferActive, 0u);
            // kermit_init has zeroed the response, so these fields are defined even when no packet
            // arrived.
            std::cerr << "Upload incomplete.  Received " << response.sofar << "/"
                      << response.filesize << " of file " << response.filename << std::endl;
            if (partial)
                std::cerr << "Removing incomplete uploaded file " << _uploadDir << "/" << partial
                          << std::endl;
        }
    }
    // Only now, since closing, renaming and discarding above use names relative to the upload
    // folder.
    if (haveOldDir && chdir(oldDir) != 0)
        perror("USBConfigManager::kermitXfer(): chdir()");
    // The port stays open for the other protocol. This call detaches the Kermit functions from it
    // and empties their input queue.
    kermit_set_ttyfd(-1);
    _kermitMode = 0;
    fprintf(stderr, "\nReturning control to Quello protocol.\n");
}
