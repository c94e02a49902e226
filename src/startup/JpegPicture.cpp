#include "startup/JpegPicture.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <memory>
#include <optional>
#include <string>

namespace qvz {

static_assert(kJpegTooMuchWork == JERR_BAD_PROGRESSION, "the header names libjpeg's message number");

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. We
// leave with longjmp rather than an exception: the library is C and unwinding
// through its frames is not allowed. Only plain C data lives between setjmp
// and the longjmp, so nothing needs a destructor run.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

[[noreturn]] void leaveOnError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->escape, 1);
}

// Warnings (missing end of data, corrupt entropy data) are not reported: the
// picture shows with what could be decoded.
void ignoreMessage(j_common_ptr, int) { }
void ignoreOutput(j_common_ptr) { }

// The decoder's input, read from a file a buffer at a time, and never more
// than kJpegFileLimit bytes of it. Its end (or a read error, or the limit) is
// an end of image, as libjpeg's own file source treats it: what was read is
// shown, the rest is grey. Plain C data only, as the decoder needs.
struct FileSource {
    jpeg_source_mgr base {};
    platform::InputFile* file = nullptr;
    size_t budget = kJpegFileLimit;
    bool startOfFile = true;
    JOCTET buffer[65536];
};

void initSource(j_decompress_ptr) { }
void termSource(j_decompress_ptr) { }

boolean fillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<FileSource*>(info->src);
    std::optional<size_t> count;
    if (source->budget > 0)
        count = source->file->read(reinterpret_cast<char*>(source->buffer), std::min(sizeof source->buffer, source->budget));
    if (!count || *count == 0) {
        // An empty file is refused outright, as libjpeg's own sources do.
        if (source->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        static const JOCTET endOfImage[] = { 0xFF, JPEG_EOI };
        WARNMS(info, JWRN_JPEG_EOF);
        source->base.next_input_byte = endOfImage;
        source->base.bytes_in_buffer = sizeof endOfImage;
        return TRUE;
    }
    source->budget -= *count;
    source->startOfFile = false;
    source->base.next_input_byte = source->buffer;
    source->base.bytes_in_buffer = *count;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        source->bytes_in_buffer = 0;
        fillInputBuffer(info);
    }
    if (count > 0) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= static_cast<size_t>(count);
    }
}

// Allocated before the caller's setjmp, so that nothing with a destructor is
// created inside the protected region.
std::unique_ptr<FileSource> makeSource(platform::InputFile& file)
{
    auto source = std::make_unique<FileSource>();
    source->file = &file;
    source->base.init_source = initSource;
    source->base.fill_input_buffer = fillInputBuffer;
    source->base.skip_input_data = skipInputData;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = termSource;
    return source;
}

// Bytes held in memory, read as a file.
class BytesFile final : public platform::InputFile {
public:
    explicit BytesFile(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    std::optional<size_t> read(char* buffer, size_t size) override
    {
        size_t count = std::min(size, m_bytes.size() - m_position);
        std::copy_n(m_bytes.data() + m_position, count, buffer);
        m_position += count;
        return count;
    }
    bool seek(uint64_t offset) override
    {
        m_position = static_cast<size_t>(std::min<uint64_t>(offset, m_bytes.size()));
        return true;
    }

private:
    std::string_view m_bytes;
    size_t m_position = 0;
};

// One decompression, from header to the last row we need. The caller's
// setjmp must be in the same frame as every libjpeg call, hence the macro-free
// structure below: each public function does its own setjmp.
struct Decompression {
    jpeg_decompress_struct info {};
    ErrorManager errors {};

    Decompression()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = leaveOnError;
        errors.base.emit_message = ignoreMessage;
        errors.base.output_message = ignoreOutput;
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;
    ~Decompression() { jpeg_destroy_decompress(&info); }

    int failure() const { return errors.base.msg_code; }
};

// Bounds the work a picture may ask of the decoder. libjpeg calls the monitor
// before each row of each scan it absorbs and before each output row, so a
// picture past either bound is left within a row's work. A progressive
// picture may repeat scans without end (each one a full pass over the
// picture), and libjpeg-turbo sets no limit of its own. Plain C data only,
// as the decoder needs.
struct WorkMonitor {
    jpeg_progress_mgr base {};
    int maxScans = kJpegScanLimit;
    std::chrono::steady_clock::time_point deadline;
};

void watchWork(j_common_ptr common)
{
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* monitor = reinterpret_cast<WorkMonitor*>(info->progress);
    if (info->input_scan_number > monitor->maxScans || std::chrono::steady_clock::now() >= monitor->deadline)
        ERREXIT(info, JERR_BAD_PROGRESSION);
}

// Reads the header and chooses the output colour space. Called after setjmp;
// the monitor's clock starts here.
void start(Decompression& job, FileSource& source, WorkMonitor& monitor, const JpegBounds& bounds)
{
    jpeg_create_decompress(&job.info);
    monitor.base.progress_monitor = watchWork;
    monitor.maxScans = bounds.maxScans;
    monitor.deadline = std::chrono::steady_clock::now() + bounds.maxTime;
    job.info.progress = &monitor.base;
    job.info.mem->max_memory_to_use = kJpegMemoryLimit;
    job.info.src = &source.base;
    jpeg_read_header(&job.info, TRUE);
    if (job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK)
        job.info.out_color_space = JCS_CMYK;
    else
        job.info.out_color_space = JCS_EXT_BGRX;
}

// Adobe's CMYK JPEGs store the inks inverted, so a byte of 255 means no ink.
// libjpeg-turbo has no CMYK to RGB conversion of its own.
uint32_t invertedCmykToRgb(const unsigned char* cmyk)
{
    unsigned k = cmyk[3];
    unsigned r = cmyk[0] * k / 255;
    unsigned g = cmyk[1] * k / 255;
    unsigned b = cmyk[2] * k / 255;
    return (r << 16) | (g << 8) | b;
}

}

JpegError::JpegError(int messageCode)
    : std::runtime_error("JPEG error #" + std::to_string(messageCode))
    , m_messageCode(messageCode)
{
}

void checkJpeg(std::string_view bytes, const JpegBounds& bounds)
{
    BytesFile file(bytes);
    checkJpeg(file, bounds);
}

platform::Picture decodeJpeg(std::string_view bytes, int maxWidth, int maxHeight, const JpegBounds& bounds)
{
    BytesFile file(bytes);
    return decodeJpeg(file, maxWidth, maxHeight, bounds);
}

void checkJpeg(platform::InputFile& file, const JpegBounds& bounds)
{
    std::unique_ptr<FileSource> source = makeSource(file);
    WorkMonitor monitor;
    Decompression job;
    if (setjmp(job.errors.escape))
        throw JpegError(job.failure());
    start(job, *source, monitor, bounds);
    // Starting the decompression is where libjpeg allocates what it must hold
    // whole, so a picture beyond the memory limit is refused here.
    jpeg_start_decompress(&job.info);
    jpeg_abort_decompress(&job.info);
}

platform::Picture decodeJpeg(platform::InputFile& file, int maxWidth, int maxHeight, const JpegBounds& bounds)
{
    std::unique_ptr<FileSource> source = makeSource(file);
    WorkMonitor monitor;
    platform::Picture picture;
    Decompression job;
    // Filled inside the protected region; declared outside so that nothing
    // with a destructor is created after setjmp.
    std::vector<unsigned char> row;
    if (setjmp(job.errors.escape))
        throw JpegError(job.failure());
    start(job, *source, monitor, bounds);
    jpeg_start_decompress(&job.info);

    int width = std::min<long>(std::max(maxWidth, 0), job.info.output_width);
    int height = std::min<long>(std::max(maxHeight, 0), job.info.output_height);
    if (width == 0 || height == 0) {
        jpeg_abort_decompress(&job.info);
        return picture;
    }
    if (static_cast<JDIMENSION>(width) < job.info.output_width) {
        // The crop is widened to whole blocks; the extra columns are dropped
        // below. Its x offset may move left to a block edge, which from 0 it
        // cannot.
        JDIMENSION offset = 0;
        JDIMENSION cropWidth = static_cast<JDIMENSION>(width);
        jpeg_crop_scanline(&job.info, &offset, &cropWidth);
    }

    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    row.resize(static_cast<size_t>(job.info.output_width) * static_cast<size_t>(job.info.output_components));
    for (int y = 0; y < height; ++y) {
        JSAMPROW rows[] = { row.data() };
        if (jpeg_read_scanlines(&job.info, rows, 1) != 1)
            break;
        uint32_t* target = &picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
        if (job.info.out_color_space == JCS_CMYK) {
            for (int x = 0; x < width; ++x)
                target[x] = invertedCmykToRgb(&row[static_cast<size_t>(x) * 4]);
        } else {
            // BGRX bytes are a native 0x??RRGGBB word on little-endian machines;
            // read them bytewise so the order holds on any machine.
            for (int x = 0; x < width; ++x) {
                const unsigned char* pixel = &row[static_cast<size_t>(x) * 4];
                target[x] = (uint32_t(pixel[2]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[0];
            }
        }
    }
    // The rows below the window are never needed.
    jpeg_abort_decompress(&job.info);
    return picture;
}

}
