#pragma once
#include <QList>
#include <QString>
#include <optional>

namespace qg {

// Scripted prompt answers for tests: each prompt takes the next answer (a text for OK, nullopt
// for Cancel; Cancel once the queue is empty) and its caption and explanation are recorded.
class PasswordScript {
public:
    explicit PasswordScript(QList<std::optional<QString>> answers = {});
    ~PasswordScript();
    PasswordScript(const PasswordScript &) = delete;
    PasswordScript &operator=(const PasswordScript &) = delete;

    struct Asked {
        QString caption;
        QString explanation;
        bool setMode = false;
    };
    QList<std::optional<QString>> answers;
    QList<Asked> asked;
};

} // namespace qg
