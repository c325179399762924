// Settings saved to and loaded from a file, beside the floor of doing the same with
// Qt alone: QSaveFile writing the same bytes, QFile reading them back. The files go to
// $BENCH_FILE_DIR (the temporary folder when unset); a folder on tmpfs (/dev/shm) keeps
// the disk's flush out of the figures.

#include "BenchInputs.h"
#include "BenchRegistry.h"

#include <zepbase/ZEPDictionary.h>
#include <zepbase/ZEPParseError.h>
#include <zepbase/ZEPRef.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>

namespace bench {

namespace {

using Shape = SettingsShape;

// The folder of the file rows, made on first use and removed at exit.
const QTemporaryDir& fileFolder()
{
    static const QTemporaryDir folder(qEnvironmentVariable("BENCH_FILE_DIR", QDir::tempPath())
                                      + QStringLiteral("/zepbase-bench-XXXXXX"));
    return folder;
}

QString filePath(const char* name)
{
    return fileFolder().filePath(QString::fromLatin1(name));
}

// What saveToFile() writes: the text and one line break, as UTF-8.
QByteArray fileBytes(const Shape& shape)
{
    return settingsForms(shape).text.toUtf8() + '\n';
}

void saveToFileRow(benchmark::State& state, Shape shape)
{
    const SettingsForms& forms = settingsForms(shape);
    const QString path = filePath("saved.txt");
    if (!fileFolder().isValid() || !forms.dictionary->saveToFile(path))
        return failRow(state, "saveToFile fails");
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != fileBytes(shape))
        return failRow(state, "saveToFile writes another text");
    for (auto _ : state)
        benchmark::DoNotOptimize(forms.dictionary->saveToFile(path));
    state.SetBytesProcessed(state.iterations() * forms.text.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

void saveFileAnchorRow(benchmark::State& state, Shape shape)
{
    const QByteArray bytes = fileBytes(shape);
    const QString path = filePath("anchor-saved.txt");
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            return failRow(state, "QSaveFile fails");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

// The file that the loading rows read, written once per shape.
QString loadedFile(const Shape& shape)
{
    const QString path = filePath(("load-" + std::to_string(shape.entries) + ".txt").c_str());
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(fileBytes(shape));
    }
    return path;
}

void loadFromFileRow(benchmark::State& state, Shape shape)
{
    const QString path = loadedFile(shape);
    ZEPParseError error;
    const ZEPRef<ZEPDictionary> back = ZEPDictionary::loadFromFile(path, &error);
    if (!back || error.kind != ZEPParseError::NoError || back->marshal() != settingsForms(shape).text)
        return failRow(state, "loadFromFile does not read back the saved text");
    for (auto _ : state)
        benchmark::DoNotOptimize(ZEPDictionary::loadFromFile(path));
    state.SetBytesProcessed(state.iterations() * settingsForms(shape).text.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

void loadFileAnchorRow(benchmark::State& state, Shape shape)
{
    const QString path = loadedFile(shape);
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failRow(state, "QFile does not open the file");
        benchmark::DoNotOptimize(file.readAll());
    }
    state.SetBytesProcessed(state.iterations() * settingsForms(shape).text.size());
    state.SetItemsProcessed(state.iterations() * settingsItemCount(shape));
}

} // namespace

void registerFileBenchmarks()
{
    const Shape shapes[] = {{1000, 10}, {10000, 100}};
    for (const Shape& shape : shapes) {
        const std::string label = settingsShapeLabel(shape);
        benchmark::RegisterBenchmark(("file/saveToFile" + label).c_str(), saveToFileRow, shape);
        benchmark::RegisterBenchmark(("file/anchor:QSaveFile-of-its-bytes" + label).c_str(), saveFileAnchorRow, shape);
        benchmark::RegisterBenchmark(("file/loadFromFile" + label).c_str(), loadFromFileRow, shape);
        benchmark::RegisterBenchmark(("file/anchor:QFile::readAll" + label).c_str(), loadFileAnchorRow, shape);
    }
}

} // namespace bench
