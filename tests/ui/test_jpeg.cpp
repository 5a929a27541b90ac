// SPDX-License-Identifier: GPL-3.0-or-later
// The libjpeg decoder: the built-in splash picture, damaged and foreign bytes,
// and the other kinds of JPEG it may meet (grey, progressive, CMYK...).
// Small fixtures are encoded here with libjpeg's own compressor.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryFile>
#include <QtTest>

#include <jpeglib.h>

#include "JpegImage.h"

namespace {

QByteArray ReadResource(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

enum class Kind { Grey, Rgb, Cmyk, Ycck };

struct EncodeOptions {
    Kind kind = Kind::Rgb;
    bool progressive = false;
    bool adobeMarker = true;   // only for CMYK
    bool subsampled = false;   // 4:2:0 chroma instead of 4:4:4
    int restartRows = 0;       // restart markers every n MCU rows
};

// Encodes width x height pixels of `components` bytes each, as given.
QByteArray Encode(int width, int height, const std::vector<unsigned char>& pixels, const EncodeOptions& o) {
    // Encode uses libjpeg's standard error manager, whose default error_exit ends the process
    // instead of returning, so every fixture built here must be valid for the compressor.
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // jpeg_mem_dest makes libjpeg allocate and grow the output buffer itself; out and outSize are
    // final only after jpeg_finish_compress, and the buffer is released with std::free once
    // copied.
    jpeg_mem_dest(&info, &out, &outSize);

    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    switch (o.kind) {
    case Kind::Grey:
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case Kind::Rgb:
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        break;
    case Kind::Cmyk:
    case Kind::Ycck:
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        break;
    }
    // jpeg_set_defaults picks the stored colour space and sampling from in_color_space, so it must
    // come after the switch, and every later setting overrides it; quality 95 with force_baseline
    // TRUE keeps quantisation values within 8 bits.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (o.kind == Kind::Cmyk)
        jpeg_set_colorspace(&info, JCS_CMYK);
    if (o.kind == Kind::Ycck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    // jpeg_set_colorspace turns the Adobe marker on for CMYK and YCCK, so the option is applied
    // only after it; setting it earlier would be overwritten.
    if (o.kind == Kind::Cmyk || o.kind == Kind::Ycck)
        info.write_Adobe_marker = o.adobeMarker ? TRUE : FALSE;
    // Every component is first set to 1x1, which gives 4:4:4; raising only component 0 to 2x2
    // leaves components 1 and 2 at half resolution both ways, which is 4:2:0.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (o.subsampled && info.num_components >= 3)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 2;
    if (o.progressive)
        jpeg_simple_progression(&info);
    // Zero leaves restart markers off. With 4:2:0 an MCU row is 16 pixel rows, so a 32-row picture
    // with restartRows 1 gets one marker, between its two MCU rows.
    info.restart_in_rows = o.restartRows;

    jpeg_start_compress(&info, TRUE);
    // Bytes per row, for example 32 x 4 = 128 for CMYK; pixels must hold height times this many
    // bytes.
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(info.input_components);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines takes a non-const row pointer, hence the cast; one row is passed
        // per call.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied into the QByteArray before the libjpeg buffer is freed.
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return bytes;
}

// A 32 x 32 picture of four flat quadrants (top left, top right, bottom
// left, bottom right), each given as `components` bytes.
std::vector<unsigned char> Quadrants(int components, const std::vector<std::vector<unsigned char>>& colours) {
    std::vector<unsigned char> pixels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The index is 0 top left, 1 top right, 2 bottom left, 3 bottom right; for x = 20, y =
            // 5 it is 0 + 1 = 1. colours needs four entries, each with at least `components`
            // bytes.
            const auto& c = colours[static_cast<size_t>((y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0))];
            pixels.insert(pixels.end(), c.begin(), c.begin() + components);
        }
    return pixels;
}

// Only red, green and blue are compared, each within the tolerance inclusive; alpha is ignored.
bool Near(QRgb got, QRgb want, int tolerance) {
    return std::abs(qRed(got) - qRed(want)) <= tolerance && std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
           std::abs(qBlue(got) - qBlue(want)) <= tolerance;
}

// Alpha is masked off and the value is padded to six lowercase hex digits, e.g. qRgb(0x14, 0x23,
// 0x3a) gives "#14233a".
QString Hex(QRgb c) { return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0')); }

// The markers from the start of the stream up to the first scan.
QList<int> MarkersBeforeScan(const QByteArray& b) {
    QList<int> markers;
    // Each segment is FF, a code, then a big-endian length that counts its own two bytes but not
    // the marker, hence 2 + length: an APP0 at offset 2 with length 16 puts the next marker at 20.
    // The walk stops at SOS, at a byte other than FF, or when fewer than four bytes remain.
    qsizetype pos = 2;  // after SOI
    while (pos + 4 <= b.size() && uchar(b[pos]) == 0xFF) {
        const int marker = uchar(b[pos + 1]);
        markers << marker;
        if (marker == 0xDA)
            break;
        pos += 2 + ((uchar(b[pos + 2]) << 8) | uchar(b[pos + 3]));
    }
    return markers;
}

// Everything written to stderr while `run` runs.
template <typename F>
QByteArray CaptureStderr(F run) {
    QTemporaryFile file;
    if (!file.open())
        return "cannot capture";
    // Flushing before the swap keeps earlier buffered output out of the file; flushing after `run`
    // pushes its output into the file before descriptor 2 is restored from the saved copy.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file.handle(), 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    file.seek(0);
    return file.readAll();
}

}  // namespace

class TestJpeg : public QObject {
    Q_OBJECT
private slots:
    void builtInPicture();
    void builtInPictureIsBaseline();
    void refusesDamagedOrForeignBytes_data();
    void refusesDamagedOrForeignBytes();
    void saysNothingOnDamagedBytes();
    void refusesHugeHeaderBeforeAllocating();
    void missingFile();
    void otherEncodings_data();
    void otherEncodings();
};

void TestJpeg::builtInPicture() {
    // The error string starts non-empty, so the check below proves Load clears it on success.
    QString error = QStringLiteral("left over");
    const QImage image = JpegImage::Load(QStringLiteral(":/splash.jpg"), &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(image.size(), QSize(531, 378));
    QCOMPARE(image.format(), QImage::Format_RGB888);
    // The picture's flat dark-blue frame, 8 pixels wide, at all four corners.
    const QRgb frame = qRgb(0x14, 0x23, 0x3a);
    // Each point lies 3 pixels in from two edges, well inside the 8-pixel frame: 531 - 4 = 527 and
    // 378 - 4 = 374.
    for (const QPoint p : {QPoint(3, 3), QPoint(527, 3), QPoint(3, 374), QPoint(527, 374)})
        QVERIFY2(Near(image.pixel(p), frame, 10),
                 qPrintable(QStringLiteral("(%1,%2) is %3").arg(p.x()).arg(p.y()).arg(Hex(image.pixel(p)))));
    // Behind the title the board is a lighter blue, not the frame colour.
    const QRgb board = image.pixel(20, 100);
    // The board's blue must exceed the frame's 0x3a (58) by more than 30, so at least 89.
    QVERIFY2(qBlue(board) > qBlue(frame) + 30, qPrintable(Hex(board)));
}

// Older viewers and decoders only read sequential pictures: the splash must
// stay baseline (SOF0), never progressive (SOF2).
void TestJpeg::builtInPictureIsBaseline() {
    const QByteArray bytes = ReadResource(QStringLiteral(":/splash.jpg"));
    QVERIFY(bytes.startsWith("\xFF\xD8"));
    const QList<int> markers = MarkersBeforeScan(bytes);
    QVERIFY2(markers.contains(0xC0), "no baseline frame header");
    QVERIFY(!markers.contains(0xC2));
    // The last marker being SOS shows the walk reached the scan rather than stopping on unexpected
    // bytes, so the SOF checks saw every header.
    QCOMPARE(markers.last(), 0xDA);
}

void TestJpeg::refusesDamagedOrForeignBytes_data() {
    const QByteArray splash = ReadResource(QStringLiteral(":/splash.jpg"));
    // A picture of over 1000 bytes keeps the cut rows real cuts, distinct from one another and
    // from the whole file.
    QVERIFY(splash.size() > 1000);
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("text") << QByteArray("hello, this is not a picture");
    QTest::newRow("a PNG") << ReadResource(QStringLiteral(":/close16.png"));
    QTest::newRow("start marker only") << QByteArray("\xFF\xD8", 2);
    QTest::newRow("cut in the headers") << splash.left(300);
    QTest::newRow("cut in the middle of the scan") << splash.left(splash.size() / 2);
    QTest::newRow("last 100 bytes missing") << splash.left(splash.size() - 100);
    QTest::newRow("only the end marker missing") << splash.left(splash.size() - 2);
    QByteArray noStart = splash;
    // Byte 1 is the D8 of the start marker; the rest of the file stays intact.
    noStart[1] = '\x00';
    QTest::newRow("start marker broken") << noStart;
}

// Damaged pictures are refused whole: no half picture with a grey bottom.
void TestJpeg::refusesDamagedOrForeignBytes() {
    QFETCH(QByteArray, bytes);
    QString error;
    const QImage image = JpegImage::Decode(bytes, &error);
    QVERIFY(image.isNull());
    QVERIFY(!error.isEmpty());
}

void TestJpeg::saysNothingOnDamagedBytes() {
    const QByteArray splash = ReadResource(QStringLiteral(":/splash.jpg"));
    bool refused = false;
    const QByteArray printed = CaptureStderr([&] {
        // Both calls pass no error string, and both must return null images while writing nothing
        // to descriptor 2.
        refused = JpegImage::Decode(splash.left(splash.size() / 2)).isNull() &&
                  JpegImage::Decode(QByteArray("\xFF\xD8\xFF\xE0 junk", 10)).isNull();
    });
    QCOMPARE(printed, QByteArray());
    QVERIFY(refused);
}

// A header may announce up to 65500 x 65500 pixels; such a picture is refused
// from the header alone.
void TestJpeg::refusesHugeHeaderBeforeAllocating() {
    // A 16 x 16 grey picture of 256 bytes, all 128, encoded as baseline, so its frame header is FF
    // C0.
    QByteArray bytes = Encode(16, 16, std::vector<unsigned char>(256, 128), {.kind = Kind::Grey});
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(sof > 0);
    // FF C0, length (2), precision (1), height (2), width (2)
    for (const qsizetype at : {sof + 5, sof + 7}) {
        // 60000 is 0xEA60, written big-endian as 234 then 96 into both height and width, so the
        // expected message names the same size twice.
        bytes[at] = char(60000 >> 8);
        bytes[at + 1] = char(60000 & 0xFF);
    }
    QString error;
    QVERIFY(JpegImage::Decode(bytes, &error).isNull());
    QVERIFY2(error.contains(QStringLiteral("60000 x 60000")), qPrintable(error));
}

void TestJpeg::missingFile() {
    QString error;
    QVERIFY(JpegImage::Load(QStringLiteral(":/no-such-picture.jpg"), &error).isNull());
    QVERIFY(!error.isEmpty());
}

using Colours = std::vector<std::vector<unsigned char>>;
Q_DECLARE_METATYPE(EncodeOptions)
Q_DECLARE_METATYPE(Colours)
Q_DECLARE_METATYPE(QList<QRgb>)

void TestJpeg::otherEncodings_data() {
    QTest::addColumn<EncodeOptions>("options");
    // stored holds the pixel bytes handed to the encoder; expected holds the RGB the decoder must
    // produce at each quadrant centre.
    QTest::addColumn<Colours>("stored");  // per quadrant, as the file holds it
    QTest::addColumn<QList<QRgb>>("expected");

    const Colours rgb = {{200, 30, 40}, {20, 180, 60}, {30, 60, 220}, {240, 240, 240}};
    const QList<QRgb> rgbExpected = {qRgb(200, 30, 40), qRgb(20, 180, 60), qRgb(30, 60, 220), qRgb(240, 240, 240)};
    // Default options mean RGB, baseline, 4:4:4, no restart markers.
    QTest::newRow("rgb baseline") << EncodeOptions{} << rgb << rgbExpected;
    QTest::newRow("rgb progressive") << EncodeOptions{.progressive = true} << rgb << rgbExpected;
    QTest::newRow("rgb 4:2:0 with restart markers")
        << EncodeOptions{.subsampled = true, .restartRows = 1} << rgb << rgbExpected;

    QTest::newRow("grey") << EncodeOptions{.kind = Kind::Grey} << Colours{{0}, {90}, {170}, {255}}
                          << QList<QRgb>{qRgb(0, 0, 0), qRgb(90, 90, 90), qRgb(170, 170, 170), qRgb(255, 255, 255)};

    // Inks: red = no cyan, full magenta and yellow; grey = half black.
    const QList<QRgb> inks = {qRgb(255, 0, 0), qRgb(0, 255, 255), qRgb(255, 255, 255), qRgb(128, 128, 128)};
    // With an Adobe marker the file holds inverted inks (255 = none)...
    const Colours inverted = {{255, 0, 0, 255}, {0, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 128}};
    QTest::newRow("cmyk, Adobe marker") << EncodeOptions{.kind = Kind::Cmyk} << inverted << inks;
    QTest::newRow("ycck, Adobe marker") << EncodeOptions{.kind = Kind::Ycck} << inverted << inks;
    // ...without one, plain inks (0 = none).
    QTest::newRow("cmyk, no marker")
        << EncodeOptions{.kind = Kind::Cmyk, .adobeMarker = false}
        << Colours{{0, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 127}} << inks;
}

void TestJpeg::otherEncodings() {
    QFETCH(EncodeOptions, options);
    QFETCH(Colours, stored);
    QFETCH(QList<QRgb>, expected);
    // Bytes per pixel must match the input_components Encode sets: 1 for grey, 3 for RGB, 4 for
    // CMYK and YCCK.
    const int components = options.kind == Kind::Grey ? 1 : options.kind == Kind::Rgb ? 3 : 4;

    const QByteArray bytes = Encode(32, 32, Quadrants(components, stored), options);
    QString error;
    const QImage image = JpegImage::Decode(bytes, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(image.format(), QImage::Format_RGB888);
    // Each point is 8 pixels from every edge of its 16 x 16 quadrant, away from the borders where
    // block edges and halved chroma blend neighbouring colours; a tolerance of 6 per channel
    // absorbs quality-95 loss.
    const QPoint centres[] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    for (int q = 0; q < 4; ++q) {
        const QRgb got = image.pixel(centres[q]);
        QVERIFY2(Near(got, expected[q], 6),
                 qPrintable(QStringLiteral("quadrant %1: %2, want %3").arg(q).arg(Hex(got), Hex(expected[q]))));
    }
}

// QTEST_GUILESS_MAIN runs the slots with a QCoreApplication only; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestJpeg)
#include "test_jpeg.moc"
