// The plain link of the output file chain: the file on disk.
#include "rinex_file_link.h"

#include "rinex_writer_thread.h"

PlainFileLink::~PlainFileLink() {
    discard();
}

bool PlainFileLink::open(const char* name) {
    discard();
    // "w+": the observation header writer reads its own file back when the final header needs
    // more room than the provisional one.
    fp_ = std::fopen(name, "w+");
    if (fp_ == nullptr) {
        return false;
    }
    // No stream buffer: the records come in blocks already.
    std::setvbuf(fp_, nullptr, _IONBF, 0);
    return true;
}

void PlainFileLink::discard() {
    if (fp_ != nullptr) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
}

bool PlainFileLink::write(const char* data, std::size_t n) {
    return rinex_write_block(fp_, data, n);
}

bool PlainFileLink::tell(off_t* pos) {
    return (*pos = ftello(fp_)) >= 0;
}

bool PlainFileLink::seek(off_t pos) {
    return fseeko(fp_, pos, SEEK_SET) == 0;
}

bool PlainFileLink::seek_end(off_t* end) {
    return fseeko(fp_, 0, SEEK_END) == 0 && (*end = ftello(fp_)) >= 0;
}

bool PlainFileLink::read(char* data, std::size_t n) {
    return std::fread(data, 1, n, fp_) == n;
}

bool PlainFileLink::has_error() {
    return std::ferror(fp_) != 0;
}

bool PlainFileLink::close() {
    if (fp_ == nullptr) {
        return true;
    }
    bool ok = std::ferror(fp_) == 0;
    if (std::fclose(fp_) != 0) {
        ok = false;
    }
    fp_ = nullptr;
    return ok;
}
