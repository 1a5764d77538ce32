/*
 * Decodes JPEG bytes with the library into a BGR or BGRX frame, optionally at the smallest
 * eighth-step scale that still reaches a requested size. The file-local overloads pick the colour
 * layout, sizing, row address and clearing for each frame type, so one template decode in Private
 * serves both public Decode calls. Library errors jump back through setjmp and become a failed
 * verdict with the library's text. Warnings are counted and the first one's text is kept for the
 * verdict. Pictures over the side or pixel caps are refused after the header is read, before any
 * pixels are allocated.
 */
#include "Source/Footage/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// Scales are tried in eighths, from 1/8 up to 8/8. Example: for a 4000 x 3000 picture and atLeast
// 900 x 700, 1/8 gives 500 x 375, which is too small, and 2/8 gives 1000 x 750, which is kept.
constexpr int ScaleDenominator = 8;
// Rows handed to the library per call; more than any sampling factor needs.
constexpr int RowsPerRead = 16;

// The library's error manager: an error jumps back to the decode, a warning is noted (the first
// one's text kept), nothing is printed.
struct TErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned = false;
    char warning[JMSG_LENGTH_MAX] = {};
    char error[JMSG_LENGTH_MAX] = {};
};

// Formats the library's message into the error buffer, then jumps to the setjmp in Run. It never
// returns to the library.
void ErrorExit(j_common_ptr info)
{
    auto *errors = reinterpret_cast<TErrorManager *>(info->err);
    info->err->format_message(info, errors->error);
    std::longjmp(errors->jump, 1);
}

// Negative levels are warnings; trace messages (zero and up) are dropped. Only the first warning
// of a decode is formatted; later ones only raise the count.
void MessageEmit(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto *errors = reinterpret_cast<TErrorManager *>(info->err);
    ++info->err->num_warnings;
    if (!errors->warned) {
        errors->warned = true;
        info->err->format_message(info, errors->warning);
    }
}

// Replaces the library's printing, so no message reaches the console.
void MessageOutput(j_common_ptr) {}

QString DecoderText(const char *message)
{
    return QStringLiteral("JPEG decoder: ") + QString::fromLatin1(message);
}

// The output's layout as the library writes it.
constexpr J_COLOR_SPACE ColourSpaceOf(const TBGRFrame &) { return JCS_EXT_BGR; }
constexpr J_COLOR_SPACE ColourSpaceOf(const TBGRXFrame &) { return JCS_EXT_BGRX; }

void SizeSet(TBGRFrame &frame, int width, int height) { frame.SizeSet(width, height); }
// Rows are packed at four bytes a pixel, so the buffer holds width * 4 * height bytes.
void SizeSet(TBGRXFrame &frame, int width, int height)
{
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(std::size_t(width) * 4 * std::size_t(height));
}

std::uint8_t *RowOf(TBGRFrame &frame, int y) { return frame.Row(y); }
std::uint8_t *RowOf(TBGRXFrame &frame, int y) { return frame.pixels.data() + std::size_t(y) * std::size_t(frame.Stride()); }

void Clear(TBGRFrame &frame) { frame.Clear(); }
void Clear(TBGRXFrame &frame) { frame.width = frame.height = 0; }

} // namespace

// Owns one decompress object for the decoder's lifetime. info.err points at errors.base, the first
// member of TErrorManager, which lets the callbacks cast it back to the whole manager.
struct TJPEGDecoder::Private
{
    jpeg_decompress_struct info{};
    TErrorManager errors;
    QString refusal; // a size over the caps, found before decoding

    Private()
    {
        // The error manager is installed before jpeg_create_decompress, which reports its own
        // failures through it.
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = ErrorExit;
        errors.base.emit_message = MessageEmit;
        errors.base.output_message = MessageOutput;
        jpeg_create_decompress(&info);
    }

    ~Private() { jpeg_destroy_decompress(&info); }

    // True when the picture decoded, with or without warnings. Nothing with a destructor is made
    // between the jump target and the library's calls.
    template <class TFrame> bool Run(const QByteArray &bytes, TFrame &frame, QSize atLeast)
    {
        // Per-decode state is reset, so a reused decoder does not carry an earlier picture's
        // warning.
        errors.warned = false;
        errors.base.num_warnings = 0;
        // A nonzero return means ErrorExit jumped here. Aborting returns the object to a state
        // where it can decode the next picture.
        if (setjmp(errors.jump)) {
            jpeg_abort_decompress(&info);
            return false;
        }
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_read_header(&info, TRUE);
        if (info.image_width > unsigned(TJPEGImage::SideMax) || info.image_height > unsigned(TJPEGImage::SideMax)
            || qint64(info.image_width) * qint64(info.image_height) > TJPEGImage::PixelsMax) {
            refusal = QStringLiteral("JPEG decoder: the picture is %1 x %2 pixels; at most %3 a side and %4 megapixels "
                                     "are accepted")
                          .arg(info.image_width)
                          .arg(info.image_height)
                          .arg(TJPEGImage::SideMax)
                          .arg(TJPEGImage::PixelsMax / 1000000);
            jpeg_abort_decompress(&info);
            return false;
        }
        info.out_color_space = ColourSpaceOf(frame);
        // An empty atLeast means only telling whether the bytes decode. That case uses the fast
        // DCT without smoothing, and the loop stops at 1/8.
        const bool check = atLeast.isEmpty();
        // Telling whether a picture decodes needs no smooth picture.
        info.do_fancy_upsampling = check ? FALSE : TRUE;
        info.dct_method = check ? JDCT_IFAST : JDCT_ISLOW;
        info.scale_denom = ScaleDenominator;
        // When no scale reaches atLeast, the loop ends with 8/8 already set, so the picture
        // decodes at full size.
        for (int numerator = 1; numerator <= ScaleDenominator; ++numerator) {
            info.scale_num = unsigned(numerator);
            jpeg_calc_output_dimensions(&info);
            if (check || (int(info.output_width) >= atLeast.width() && int(info.output_height) >= atLeast.height()))
                break;
        }
        jpeg_start_decompress(&info);
        SizeSet(frame, int(info.output_width), int(info.output_height));
        JSAMPROW rows[RowsPerRead];
        // jpeg_read_scanlines may return fewer rows than asked. The loop restarts from
        // output_scanline, so no row is skipped.
        while (info.output_scanline < info.output_height) {
            const int first = int(info.output_scanline);
            const int count = std::min(RowsPerRead, int(info.output_height) - first);
            for (int i = 0; i < count; ++i)
                rows[i] = RowOf(frame, first + i);
            jpeg_read_scanlines(&info, rows, JDIMENSION(count));
        }
        jpeg_finish_decompress(&info);
        return true;
    }
};

TJPEGDecoder::TJPEGDecoder() : d(std::make_unique<Private>()) {}

TJPEGDecoder::~TJPEGDecoder() = default;

TJPEGDecoder::TVerdict TJPEGDecoder::Decode(const QByteArray &bytes, TBGRFrame &frame, QSize atLeast)
{
    return DecodeInto(bytes, frame, atLeast);
}

TJPEGDecoder::TVerdict TJPEGDecoder::Decode(const QByteArray &bytes, TBGRXFrame &frame, QSize atLeast)
{
    return DecodeInto(bytes, frame, atLeast);
}

// Any C++ exception from Run aborts the decompression and empties the frame before it is rethrown.
// A failed decode also empties the frame. Its text is the size refusal when there is one,
// otherwise the library's error. A decode with warnings reports Warning with the first warning's
// text.
template <class TFrame> TJPEGDecoder::TVerdict TJPEGDecoder::DecodeInto(const QByteArray &bytes, TFrame &frame, QSize atLeast)
{
    TVerdict verdict;
    d->refusal.clear();
    bool decoded = false;
    try {
        decoded = d->Run(bytes, frame, atLeast);
    } catch (...) {
        jpeg_abort_decompress(&d->info);
        Clear(frame);
        throw;
    }
    if (!decoded) {
        Clear(frame);
        verdict.Text = !d->refusal.isEmpty() ? d->refusal : DecoderText(d->errors.error);
        return verdict;
    }
    verdict.Result = d->errors.warned ? TResult::Warning : TResult::Decoded;
    if (d->errors.warned)
        verdict.Text = DecoderText(d->errors.warning);
    return verdict;
}
