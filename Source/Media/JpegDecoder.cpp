#include "Source/Media/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <libyuv/scale_argb.h>

namespace {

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
    bool scansExceeded = false;
    char warning[JMSG_LENGTH_MAX] = {};
    char error[JMSG_LENGTH_MAX] = {};
};

// Every scan of a progressive picture walks all its blocks, so a few hundred kilobytes of repeated
// scans cost minutes; the library calls this between rows of blocks and as each scan starts.
void ProgressMonitor(j_common_ptr info)
{
    if (!info->is_decompressor || reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= TJPEGDecoder::ScansMax)
        return;
    auto *errors = reinterpret_cast<TErrorManager *>(info->err);
    errors->scansExceeded = true;
    std::longjmp(errors->jump, 1);
}

void ErrorExit(j_common_ptr info)
{
    auto *errors = reinterpret_cast<TErrorManager *>(info->err);
    info->err->format_message(info, errors->error);
    std::longjmp(errors->jump, 1);
}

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

void MessageOutput(j_common_ptr) {}

QString DecoderText(const char *message)
{
    return QStringLiteral("JPEG decoder: ") + QString::fromLatin1(message);
}

void Clear(TBGRFrame &frame) { frame.Clear(); }
void Clear(TBGRXFrame &frame) { frame.width = frame.height = 0; }

} // namespace

struct TJPEGDecoder::Private
{
    jpeg_decompress_struct info{};
    TErrorManager errors;
    jpeg_progress_mgr progress{};
    QString refusal; // a size over the caps, found before decoding
    std::vector<std::uint8_t> scratch; // a picture decoded at another size than the one asked

    Private()
    {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = ErrorExit;
        errors.base.emit_message = MessageEmit;
        errors.base.output_message = MessageOutput;
        jpeg_create_decompress(&info);
        progress.progress_monitor = ProgressMonitor;
        info.progress = &progress;
    }

    ~Private() { jpeg_destroy_decompress(&info); }

    // Reads the header and checks the size it claims against the caps (false, with the refusal).
    // Called between a jump target and the library's other calls.
    bool HeaderRead(const QByteArray &bytes)
    {
        errors.warned = false;
        errors.scansExceeded = false;
        errors.base.num_warnings = 0;
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_read_header(&info, TRUE);
        if (info.image_width <= unsigned(TJPEGImage::SideMax) && info.image_height <= unsigned(TJPEGImage::SideMax)
            && qint64(info.image_width) * qint64(info.image_height) <= TJPEGImage::PixelsMax)
            return true;
        refusal = QStringLiteral("JPEG decoder: the picture is %1 x %2 pixels; at most %3 a side and %4 megapixels "
                                 "are accepted")
                      .arg(info.image_width)
                      .arg(info.image_height)
                      .arg(TJPEGImage::SideMax)
                      .arg(TJPEGImage::PixelsMax / 1000000);
        jpeg_abort_decompress(&info);
        return false;
    }

    // Decodes the started picture into rows of stride bytes and finishes it.
    void RowsRead(std::uint8_t *pixels, std::size_t stride)
    {
        JSAMPROW rows[RowsPerRead];
        while (info.output_scanline < info.output_height) {
            const int first = int(info.output_scanline);
            const int count = std::min(RowsPerRead, int(info.output_height) - first);
            for (int i = 0; i < count; ++i)
                rows[i] = pixels + std::size_t(first + i) * stride;
            jpeg_read_scanlines(&info, rows, JDIMENSION(count));
        }
        jpeg_finish_decompress(&info);
    }

    // True when the picture decoded, with or without warnings. Nothing with a destructor is made
    // between the jump target and the library's calls.
    bool Run(const QByteArray &bytes, TBGRFrame &frame, QSize atLeast)
    {
        if (setjmp(errors.jump)) {
            jpeg_abort_decompress(&info);
            return false;
        }
        if (!HeaderRead(bytes))
            return false;
        info.out_color_space = JCS_EXT_BGR;
        const bool check = atLeast.isEmpty();
        // Telling whether a picture decodes needs no smooth picture.
        info.do_fancy_upsampling = check ? FALSE : TRUE;
        info.dct_method = check ? JDCT_IFAST : JDCT_ISLOW;
        info.scale_denom = ScaleDenominator;
        for (int numerator = 1; numerator <= ScaleDenominator; ++numerator) {
            info.scale_num = unsigned(numerator);
            jpeg_calc_output_dimensions(&info);
            if (check || (int(info.output_width) >= atLeast.width() && int(info.output_height) >= atLeast.height()))
                break;
        }
        jpeg_start_decompress(&info);
        frame.SizeSet(int(info.output_width), int(info.output_height));
        RowsRead(frame.Row(0), std::size_t(frame.Stride()));
        return true;
    }

    bool RunFitted(const QByteArray &bytes, TBGRXFrame &frame, const TFit &fit)
    {
        if (setjmp(errors.jump)) {
            jpeg_abort_decompress(&info);
            return false;
        }
        if (!HeaderRead(bytes))
            return false;
        info.out_color_space = JCS_EXT_BGRX;
        info.do_fancy_upsampling = FALSE;
        info.dct_method = JDCT_IFAST;
        const QSize target = fit(QSize(int(info.image_width), int(info.image_height)));
        // The factors with the library's fast paths; the smallest within a sixteenth of the target.
        info.scale_denom = ScaleDenominator;
        for (unsigned numerator = 1;; numerator *= 2) {
            info.scale_num = numerator;
            jpeg_calc_output_dimensions(&info);
            if (numerator == unsigned(ScaleDenominator)
                || (16 * qint64(info.output_width) >= 15 * qint64(target.width())
                    && 16 * qint64(info.output_height) >= 15 * qint64(target.height())))
                break;
        }
        jpeg_start_decompress(&info);
        const QSize decoded(int(info.output_width), int(info.output_height));
        // A decoded picture smaller than the target is not enlarged here: the painter's one draw
        // scales it.
        const bool larger = target.width() > decoded.width() || target.height() > decoded.height();
        const QSize size = target.isEmpty() || larger ? decoded : target;
        frame.width = size.width();
        frame.height = size.height();
        frame.pixels.resize(std::size_t(frame.Stride()) * std::size_t(frame.height));
        if (size == decoded) {
            RowsRead(frame.pixels.data(), std::size_t(frame.Stride()));
            return true;
        }
        scratch.resize(std::size_t(decoded.width()) * 4 * std::size_t(decoded.height()));
        RowsRead(scratch.data(), std::size_t(decoded.width()) * 4);
        // Scaled as a painter does without smoothing: the library's filters darken the picture
        // (a full 255 comes out as 253).
        libyuv::ARGBScale(scratch.data(), decoded.width() * 4, decoded.width(), decoded.height(), frame.pixels.data(),
                          frame.Stride(), frame.width, frame.height, libyuv::kFilterNone);
        return true;
    }
};

TJPEGDecoder::TJPEGDecoder() : d(std::make_unique<Private>()) {}

TJPEGDecoder::~TJPEGDecoder() = default;

TJPEGDecoder::TVerdict TJPEGDecoder::Decode(const QByteArray &bytes, TBGRFrame &frame, QSize atLeast)
{
    return Verdict(frame, [&] { return d->Run(bytes, frame, atLeast); });
}

TJPEGDecoder::TVerdict TJPEGDecoder::DecodeFitted(const QByteArray &bytes, TBGRXFrame &frame, const TFit &fit)
{
    return Verdict(frame, [&] { return d->RunFitted(bytes, frame, fit); });
}

template <class TFrame, class TRun> TJPEGDecoder::TVerdict TJPEGDecoder::Verdict(TFrame &frame, TRun run)
{
    TVerdict verdict;
    d->refusal.clear();
    bool decoded = false;
    try {
        decoded = run();
    } catch (...) {
        jpeg_abort_decompress(&d->info);
        Clear(frame);
        throw;
    }
    if (!decoded) {
        Clear(frame);
        if (!d->refusal.isEmpty())
            verdict.Text = d->refusal;
        else if (d->errors.scansExceeded)
            verdict.Text = QStringLiteral("JPEG decoder: the picture has more than %1 scans; at most %1 are accepted")
                               .arg(ScansMax);
        else
            verdict.Text = DecoderText(d->errors.error);
        return verdict;
    }
    verdict.Result = d->errors.warned ? TResult::Warning : TResult::Decoded;
    verdict.Size = QSize(int(d->info.image_width), int(d->info.image_height));
    if (d->errors.warned)
        verdict.Text = DecoderText(d->errors.warning);
    return verdict;
}
