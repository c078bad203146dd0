// Every input that fuzzing found to crash, hang or grow the memory is kept in tests/data/fuzz/<target>/
// and runs here through the same body as the fuzz target; under the sanitized build this fails on the
// same finding the fuzzer reported.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "FuzzTargets.h"

namespace {

class KeptInputs : public testing::TestWithParam<qhfb::fuzz::Target> {};

TEST_P(KeptInputs, RunWithoutFault) {
    const qhfb::fuzz::Target target = GetParam();
    const QDir dir(QStringLiteral(QHFB_SOURCE_DIR "/tests/data/fuzz/") + QString::fromLatin1(target.name));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        target.run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeptInputs, testing::ValuesIn(qhfb::fuzz::kTargets),
                         [](const testing::TestParamInfo<qhfb::fuzz::Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
