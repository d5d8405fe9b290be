// An output file written through a record sink. The record writer lays its lines down at the
// sink's cursor; the sink hands them to the file in blocks of RECORD_WRITE_SIZE that start and
// end on multiples of that size in the file, as a stream's own buffer of that size would write
// them, each block in system writes of at most SYSTEM_WRITE_SIZE (the file itself has no stream
// buffer, so the bytes are copied once, by the system, from a buffer still in the processor's
// cache). With a writer thread (rinex_writer_thread.h) the filled blocks go to that thread, which
// writes them in order while the cursor moves on into the next free block. Every other use of the
// file (a header write, a read, a seek, the close) is an operation of the sink, and each first
// hands the file every record still held and waits until the thread has written them: nothing can
// reach the file before records laid down earlier. Below the sink the file is a chain of links
// (rinex_file_link.h): the blocks and every file operation go to its first link.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdio>

#include "data_type.h"
#include "rinex_file_link.h"
#include "rinex_writer_thread.h"

// Records go to the file in blocks of this size (writes that leave a page half filled for the
// next one cost the system about a third more per byte).
constexpr std::size_t RECORD_WRITE_SIZE = std::size_t{1} << 17;
// Room for the longest line past the limit: a line may start while the cursor is below it.
constexpr std::size_t RECORD_LINE_CAP = 4096;
// Blocks of a sink with a writer thread: one being filled, the others queued or being written.
// Enough to ride out a write that takes several times as long as filling a block (1 MiB in all).
constexpr std::size_t RECORD_BLOCKS = 8;
static_assert(RECORD_BLOCKS <= WriterThread::QUEUE_SIZE);

class RecordSink {
  public:
    RecordSink() = default;
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;

    // Creates (or replaces) the file, open for writing and reading back; false when it cannot. A
    // file still open is closed first. The file gets a writer thread when
    // rinex_writer_thread_wanted() says so and the system grants one.
    // With front, the file's chain starts with that link (attached to the plain one).
    bool open(const char* name, FrontLink* front = nullptr);
    // The file keeps its header apart from the records (FileLink::header_apart).
    bool header_apart() const { return link_ != nullptr && link_->header_apart(); }
    bool is_open() const { return link_ != nullptr; }
    bool has_writer_thread() const { return writer_.running(); }
    // Counts the files opened by this sink: what a writer remembers of a file belongs to the
    // file of this number.
    U32 file_number() const { return file_number_; }

    // Where the next line goes, and the limit below which a line may start.
    char* cursor() const { return cursor_; }
    char* limit() const { return limit_; }
    // The lines laid down reach p (below limit() + RECORD_LINE_CAP).
    void advance(char* p) { cursor_ = p; }
    // The lines laid down reach p, at or past limit(): the file gets them up to the last write
    // boundary they reach; returns the new cursor, with the bytes past the boundary before it.
    char* hand_over(char* p);

    // File operations; each hands the file the records held first. False on failure, which
    // also marks the file failed.
    bool tell(off_t* pos);
    bool seek(off_t pos);
    bool seek_end(off_t* end);
    bool read(char* data, std::size_t n);
    bool write(const char* data, std::size_t n);
    // Records the failure of a write whose result the file cannot show (a header that does not
    // fit its place).
    void fail() { failed_ = true; }
    // Once any write, seek or close of a file of this sink has failed since the last discard
    // (a block the writer thread failed to write counts from the next file operation on).
    bool failed() const { return failed_; }

    // Hands over the records held, closes the file; false when anything failed since the open.
    bool close();
    // Closes the file without writing what is held, and forgets any failure.
    void discard();

  private:
    using Block = std::array<char, RECORD_WRITE_SIZE + RECORD_LINE_CAP>;

    // Hands the file every record held and waits until it has them all.
    bool flush();
    bool write_block(const char* data, std::size_t n);
    // Moves the cursor to the start of block i.
    void use_block(std::size_t i);

    // The file's chain: its first link, null while no file is open; the plain link is its last.
    FileLink* link_ = nullptr;
    PlainFileLink plain_;
    FrontLink* front_ = nullptr;
    U32 file_number_ = 0;
    bool failed_ = false;
    // File offset of the first byte of the buffer, when known (it is forgotten by every file
    // operation and found again at the next hand-over).
    off_t buffer_pos_ = 0;
    bool buffer_pos_known_ = false;
    // Not value-initialised: the sink lives in static storage, and clearing the blocks at start
    // would cost a megabyte of stores and make every page of them resident.
    std::array<Block, RECORD_BLOCKS> blocks_;
    std::size_t current_ = 0;  // the block being filled
    // Ticket of the last write queued from each block (0: none).
    std::array<std::uint64_t, RECORD_BLOCKS> tickets_{};
    WriterThread writer_;
    char* cursor_ = blocks_[0].data();
    char* limit_ = blocks_[0].data() + RECORD_WRITE_SIZE;
};
