// The compression options and the names they give.
#include "output_compression.h"

#include <string_view>

#include "processors_available.h"

namespace {

constexpr std::string_view OBS_EXTENSION = ".obs";
constexpr std::string_view LONG_OBS_EXTENSION = ".rnx";
constexpr std::string_view CRX_EXTENSION = ".crx";
constexpr std::string_view GZ_EXTENSION = ".gz";
// The conversion's thread and the observation file's writer thread.
constexpr unsigned BUSY_THREADS = 2;
// More workers than this add nothing but memory (blocks of 128 KiB are compressed faster than
// the records of one arrive).
constexpr unsigned MAX_GZIP_THREADS = 16;
// The encoder takes about twice the conversion's time per byte on one thread: four workers keep
// ahead of the records with room for a loaded machine.
constexpr unsigned MIN_CRX_THREADS = 2;
constexpr unsigned MAX_CRX_THREADS = 4;

bool Crx = false;
bool Gz = false;

}  // namespace

void Compress_enable_crx() {
    Crx = true;
}

void Compress_enable_gz() {
    Gz = true;
}

S16 Compress_crx() {
    return static_cast<S16>(Crx);
}

S16 Compress_gz() {
    return static_cast<S16>(Gz);
}

std::string Compress_output_name(const std::string& name, bool observation) {
    std::string out = name;
    if (observation && Crx) {
        for (const std::string_view ext : {OBS_EXTENSION, LONG_OBS_EXTENSION}) {
            if (out.size() >= ext.size() &&
                std::string_view(out).substr(out.size() - ext.size()) == ext) {
                out.replace(out.size() - ext.size(), ext.size(), CRX_EXTENSION);
                break;
            }
        }
    }
    if (Gz) {
        out += GZ_EXTENSION;
    }
    return out;
}

unsigned Compress_gzip_threads() {
    const unsigned n = processors_available();
    const unsigned spare = n > BUSY_THREADS ? n - BUSY_THREADS : 0;
    return spare < MAX_GZIP_THREADS ? spare : MAX_GZIP_THREADS;
}

unsigned Compress_crx_threads() {
    const unsigned spare = Compress_gzip_threads();
    if (spare < MIN_CRX_THREADS) {
        return 0;
    }
    return spare < MAX_CRX_THREADS ? spare : MAX_CRX_THREADS;
}

void Compress_reset() {
    Crx = false;
    Gz = false;
}
