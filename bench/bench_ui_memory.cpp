// Memory the main window takes for a def file at the format's limit (65,535
// strings, texts of 80 bytes on average): resident memory after Open and a
// paint, less that of the same window shown empty, against the file's size.
// The bar is 5x the file size. Resident memory is read from /proc, so this
// measures one run; it prints its figures and fails (exit 1) over the bar.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include <malloc.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Unit1.h"
#include "table/DefFile.h"

namespace {

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

QString makeFile(const QTemporaryDir& dir) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> len(40, 120);
    std::uniform_int_distribution<int> ch(0x20, 0x7E);
    const int n = 65535;
    TStringTable table(n + 1);
    for (int r = 1; r <= n; ++r) {
        table.SetCells(1, r, std::to_string(r * 3));
        std::string text(static_cast<size_t>(len(rng)), ' ');
        for (char& c : text)
            c = static_cast<char>(ch(rng));
        table.SetCells(3, r, std::move(text));
    }
    const QString path = dir.path() + QStringLiteral("/big.def");
    NullProgressDisplay none;
    SaveToFile(path.toStdString(), table, none);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The fixture is made, and its table freed, before the window exists.
    const QString path = makeFile(dir);
    // ...and its memory handed back, so the load cannot reuse it unseen.
    malloc_trim(0);
    const long fileKiB = static_cast<long>(QFileInfo(path).size() / 1024);

    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    form.repaint();
    const long emptyKiB = residentKiB();

    form.OpenFile(path);
    QCoreApplication::processEvents();
    form.repaint();
    const long loadedKiB = residentKiB();
    if (form.Table().RowCount() != 65536) {
        std::fprintf(stderr, "the window did not load the file\n");
        return 1;
    }
    const double ratio = static_cast<double>(loadedKiB - emptyKiB) / static_cast<double>(fileKiB);
    std::printf("file %ld KiB; window empty %ld KiB, with the file open %ld KiB; growth %.2fx the file (bar 5x)\n",
                fileKiB, emptyKiB, loadedKiB, ratio);
    return ratio < 5.0 ? 0 : 1;
}
