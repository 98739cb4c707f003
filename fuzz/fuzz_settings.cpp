// The settings file from outside bytes: every key read, written back, and read again to the
// same options.
#include "app/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    qg::IniFile ini = qg::IniFile::fromBytes(bytes);
    qg::AppSettings s;
    qg::loadSettings(ini, s);
    s.recentFiles.clear(); // saving asks the file system whether they exist
    qg::storeSettings(ini, s);
    (void)qg::readWarningPassVisible(QString());

    qg::AppSettings back;
    qg::loadSettings(qg::IniFile::fromBytes(ini.toBytes()), back);
    if (!(back.options == s.options) || back.columns != s.columns || back.sortColumn != s.sortColumn ||
        back.lastTabIndex != s.lastTabIndex || back.hidePasswordsCommand != s.hidePasswordsCommand)
        std::abort();
    return 0;
}
