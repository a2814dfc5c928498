/*
 * Reads the card number from a small proc file and publishes it in the device record. The file is
 * read and closed before the device lock is taken, so the lock covers just the two stores.
 */
#include "capture/card_number.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/decimal.h"
#include "core/log_macros.h"

namespace {

constexpr const char* kCardFile = "/proc/asound/usb_audio_info";
constexpr size_t kCardBytes = 16;

}  // namespace

int select_usb_card(usb_audio_device* adev, int* card) {
    const int fd = open(kCardFile, O_RDONLY);
    if (fd < 0) {
        ALOGE("ERROR: failed to open config file %s error: %d\n", kCardFile, errno);
        ALOGE("ERROR: Could not get usb card number");
        return -EINVAL;
    }
    struct stat status;
    if (fstat(fd, &status) < 0) {
        ALOGE("ERROR: failed to stat %s error %d\n", kCardFile, errno);
        close(fd);
        ALOGE("ERROR: Could not get usb card number");
        return -EINVAL;
    }
    char text[kCardBytes + 1] = {};  // the parse never looks past the bytes read
    const ssize_t got = read(fd, text, kCardBytes);
    close(fd);
    *card = got > 0 ? read_decimal(text) : 0;
    // Both fields change under one hold of the lock, so start_input_stream, which reads them under
    // it, cannot pair a new card with an old device.
    pthread_mutex_lock(&adev->lock);
    adev->card = *card;
    adev->device = 0;
    pthread_mutex_unlock(&adev->lock);
    if (got < 0) {
        ALOGE("ERROR: Could not get usb card number");
        return static_cast<int>(got);
    }
    return 0;
}
