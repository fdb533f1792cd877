// SPDX-License-Identifier: MIT
#include "PrintSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace tallyvane::test {

// Builds log states and runs real print jobs through CUPS, then reads back what came out. A
// CupsQueue is added with lpadmin, has its jobs written to a .prn file under CupsRoot, and is
// deleted by its destructor if it was added here. LastJob waits until the queue has no active job,
// cuts the PDF out of that file and fills a PrintedJob from pdfinfo, pdftotext and the server.
// Failures are recorded without stopping the test, so the helpers still return a value and their
// callers carry on.
LogState MakeState(const std::vector<std::string>& entries) {
    std::string block;
    std::vector<std::size_t> starts;
    for (const std::string& entry : entries) {
        starts.push_back(block.size());
        block += entry;
        block += "\r\n";
    }
    // One offset more than there are entries, so the last entry has an end too: "first" and
    // "caf\xE9" give 0, 7 and 13, line ends included. No entries give the single offset 0.
    starts.push_back(block.size());
    LogState state;
    state.Entries = LogEntries(ByteBuffer(block), std::move(starts));
    state.LineCount = static_cast<std::int32_t>(entries.size());
    return state;
}

std::string CupsRoot() {
    const QByteArray root = qgetenv("TALLYVANE_CUPS_ROOT");
    if (root.isEmpty()) {
        ADD_FAILURE() << "TALLYVANE_CUPS_ROOT is not set: run the tests through ctest";
    }
    return root.toStdString();
}

void UseNoServer() {
    qputenv("CUPS_SERVER", QByteArray::fromStdString(CupsRoot() + "/nobody-listens.sock"));
    // Drops the server name libcups may already hold, so that it goes back to CUPS_SERVER; setting
    // the variable alone could come too late.
    cupsSetServer(nullptr);
}

std::string RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // -1 waits without a time limit. QProcess collects the output meanwhile, so a tool that writes
    // much does not stall on a full pipe.
    process.waitForFinished(-1);
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
    }
    return out.toStdString();
}

namespace {

// Needs a running test, as current_test_info is null outside one. Other characters become '_'
// because CUPS refuses '/' in a queue name and the name is also used for files:
// "Resolutions/PageAtResolution" gives "Resolutions_PageAtResolution".
std::string TestQueueName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("T_") + test->test_suite_name() + "_" + test->name();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

QByteArray ReadFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return file.readAll();
}

// The Generic-PDF driver writes pdftotext's word boxes as
//   <word xMin="36.000000" yMin="38.1" xMax="..." yMax="...">text</word>
std::vector<PdfWord> ParseWords(const QString& html) {
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" "
                       "yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
        QString text = m.captured(5);
        // The ampersand goes last: "&amp;lt;" stands for the printed text "&lt;", and unescaping
        // it first would end in "<".
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({text.toStdString(), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// The "media" the server holds for the queue's newest job.
std::string LastJobMedia(const std::string& queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    // Job ids start at 1, so 0 means that none was found. Taking the highest id avoids relying on
    // the order of the list.
    int newest = 0;
    for (int i = 0; i < count; ++i) {
        newest = std::max(newest, jobs[i].id);
    }
    cupsFreeJobs(count, jobs);
    if (newest == 0) {
        ADD_FAILURE() << "no job on " << queue;
        return {};
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(newest);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "media");
    // cupsDoRequest takes the request; the answer is ours.
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> response(
        cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"), &ippDelete);
    std::string media;
    if (ipp_attribute_t* value = ippFindAttribute(response.get(), "media", IPP_TAG_ZERO)) {
        if (const char* text = ippGetString(value, 0, nullptr)) {
            media = text;
        }
    }
    return media;
}

} // namespace

// Leaves its PNG beside the PDF. The raised limit holds for the whole process: a Letter sheet at
// 600 dpi is 5100 by 6600 dots, which Qt counts at 32 bits each, about 128.4 MB against a default
// of 128.
QImage PrintedJob::Raster(int dpi) const {
    const QString prefix = QString::fromStdString(PdfPath) + QStringLiteral(".raster");
    // Poppler's cairo renderer gives each dot the ink that covers it. Its
    // other renderer (pdftoppm's) counts the dot on a clip's far edge as
    // inside and moves stroke edges to whole dots, which hides what a test
    // of the printable area's edge and of the bar's rows must see.
    RunTool(QStringLiteral("pdftocairo"),
               {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                QStringLiteral("-gray"), QStringLiteral("-singlefile"),
                QString::fromStdString(PdfPath), prefix});
    // A sheet at 600 dpi is over Qt's default image size limit.
    QImageReader::setAllocationLimit(1024);
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

CupsQueue::CupsQueue() : CupsQueue(TestQueueName()) {}

std::string DriverWithDefaults(const std::string& pageSize, int resolution) {
    QByteArray driver = ReadFile(CupsQueue::GenericDriver);
    for (const char* keyword : {"PageSize", "PageRegion", "ImageableArea", "PaperDimension"}) {
        const QByteArray line = QByteArray("*Default") + keyword + ": ";
        // Matching up to the line end and checking first makes a driver with another default fail
        // the test instead of quietly keeping its own paper.
        const QByteArray letter = line + "Letter\n";
        EXPECT_TRUE(driver.contains(letter)) << keyword;
        driver.replace(letter, line + QByteArray::fromStdString(pageSize) + "\n");
    }
    // The driver names no resolution, and CUPS says 600 dpi for it then.
    const QByteArray dpi = QByteArray::number(resolution) + "dpi";
    // Offers one resolution, which is also the default: 600 gives "*Resolution 600dpi/600dpi" with
    // HWResolution[600 600].
    const QByteArray option = "*OpenUI *Resolution/Resolution: PickOne\n"
                              "*OrderDependency: 10 AnySetup *Resolution\n"
                              "*DefaultResolution: " +
                              dpi + "\n*Resolution " + dpi + "/" + dpi +
                              ": \"<</HWResolution[" + QByteArray::number(resolution) + " " +
                              QByteArray::number(resolution) +
                              "]>>setpagedevice\"\n*CloseUI: *Resolution\n";
    const QByteArray anchor = "*DefaultColorSpace: CMYK\n";
    EXPECT_TRUE(driver.contains(anchor));
    driver.replace(anchor, anchor + option);
    // One per test: tests run side by side.
    const std::string path = CupsRoot() + "/" + TestQueueName() + ".ppd";
    QFile file(QString::fromStdString(path));
    // Comparing the size catches a short write as well as a failed one.
    if (!file.open(QIODevice::WriteOnly) || file.write(driver) != driver.size()) {
        ADD_FAILURE() << "cannot write " << path;
    }
    return path;
}

CupsQueue::CupsQueue(std::string name, std::string driver)
    : CupsQueue(std::move(name), true, std::move(driver)) {}

// Without `add`, Added_ stays false and the driver goes unused, so the destructor leaves the
// server's queue alone.
CupsQueue::CupsQueue(std::string name, bool add, std::string driver)
    : Name_(std::move(name)), Driver_(std::move(driver)),
      OutputPath_(CupsRoot() + "/out/" + Name_ + ".prn") {
    if (add) {
        Add();
    }
}

CupsQueue::~CupsQueue() {
    Remove();
}

void CupsQueue::Add() {
    // An output file left by an earlier run would otherwise be there for LastJob to read as this
    // queue's.
    QFile::remove(QString::fromStdString(OutputPath_));
    // -E has to follow -p, where it enables the queue and lets it accept jobs; ahead of -p,
    // lpadmin takes it as a request for encryption.
    RunTool(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), QString::fromStdString(Name_), QStringLiteral("-E"),
                QStringLiteral("-v"), QString::fromStdString("file://" + OutputPath_),
                QStringLiteral("-P"), QString::fromStdString(Driver_)});
    Added_ = true;
}

// Clearing the flag makes a second call do nothing, such as the destructor's after an explicit
// Remove.
void CupsQueue::Remove() {
    if (Added_) {
        RunTool(QStringLiteral("lpadmin"),
                   {QStringLiteral("-x"), QString::fromStdString(Name_)});
        Added_ = false;
    }
}

void CupsQueue::MakeDefault() const {
    // The user's choice comes before the server's default; each test has its own.
    qputenv("LPDEST", QByteArray::fromStdString(Name_));
}

int CupsQueue::JobCount() const {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Name_.c_str(), 0, CUPS_WHICHJOBS_ALL);
    cupsFreeJobs(count, jobs);
    // cupsGetJobs2 gives -1 on failure, which counts as no jobs here.
    return std::max(count, 0);
}

PrintedJob CupsQueue::LastJob() const {
    // A generous bound only against a server that hangs; jobs take a second.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Asks every 50 ms. Cancelled and aborted jobs leave the active list too, so an empty list
    // does not prove that anything was printed; the search for the PDF below settles that.
    for (;;) {
        cups_job_t* jobs = nullptr;
        const int count =
            cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, Name_.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(count, jobs);
        if (count <= 0) {
            break;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the jobs on " << Name_ << " do not finish";
            return {};
        }
        QThread::msleep(50);
    }
    PrintedJob job;
    const QByteArray output = ReadFile(OutputPath_);
    // Searching for the PDF's signature skips the job header whatever its length.
    const qsizetype pdfStart = output.indexOf("%PDF-");
    if (pdfStart < 0) {
        ADD_FAILURE() << "no PDF in " << OutputPath_;
        return job;
    }
    job.PdfPath = OutputPath_ + ".pdf";
    QFile pdf(QString::fromStdString(job.PdfPath));
    if (!pdf.open(QIODevice::WriteOnly) || pdf.write(output.mid(pdfStart)) < 0) {
        ADD_FAILURE() << "cannot write " << job.PdfPath;
        return job;
    }
    // Flushes the buffered bytes to disk before the tools below open the file as separate
    // processes.
    pdf.close();
    const QString pdfPath = QString::fromStdString(job.PdfPath);
    const std::string info = RunTool(QStringLiteral("pdfinfo"), {pdfPath});
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromStdString(info));
    // "Pages: 1" gives 1; 0 tells the test that pdfinfo reported no count.
    job.Pages = pages.hasMatch() ? pages.captured(1).toInt() : 0;
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
            .match(QString::fromStdString(info));
    if (size.hasMatch()) {
        job.WidthPoints = size.captured(1).toDouble();
        job.HeightPoints = size.captured(2).toDouble();
    }
    job.Media = LastJobMedia(Name_);
    // The final "-" sends the word boxes to standard output, which RunTool returns.
    job.Words = ParseWords(QString::fromStdString(RunTool(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, QStringLiteral("-")})));
    return job;
}

} // namespace tallyvane::test
