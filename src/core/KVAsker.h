#pragma once
// One way for work running off the interface thread (file operations, archives, transfers) to put a
// question to the user. Workers hold an IKVAsker; the program installs answerers that show the real
// dialogs on the interface thread, tests install a scripted asker.

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace Korvabine {

enum class TKVAskKind {
    FileExists,    // a target exists: overwrite, skip, rename, resume, ... (answer code per dialog)
    Rename,        // a new name for an item (answer text)
    DeleteConfirm, // a protected item is about to be deleted
    ErrorContinue, // an error; continue with the rest or stop
    Password,      // a password (answer text; never logged)
    HostKey,       // an unknown server key, shown with its fingerprint
    Question,      // any other yes/no question
};

struct TKVAskRequest
{
    TKVAskKind Kind = TKVAskKind::Question;
    QString Caption;
    QString Text;
    QString Source;   // the item the question is about
    QString Target;   // the other item, where there is one (conflicts)
    QVariantMap Data; // anything else the dialog shows (sizes, times, fingerprint, flags)
};

// Answer codes follow the message box's (1 OK/Yes-ish, 2 Cancel, ...) unless a dialog gives its own.
struct TKVAskAnswer
{
    int Code = 2;
    QString Text;
    bool ApplyToAll = false;
};

class IKVAsker
{
public:
    virtual ~IKVAsker() = default;
    // May be called from any thread; blocks until the user answered.
    virtual TKVAskAnswer Ask(const TKVAskRequest &Request) = 0;
};

using TKVAskHandler = std::function<TKVAskAnswer(const TKVAskRequest &)>;

// Runs the handler for the request's kind on the interface thread (directly when already there)
// and hands the answer back to the asking thread. A kind without a handler answers Cancel.
class TKVInterfaceAsker : public IKVAsker
{
public:
    void SetHandler(TKVAskKind Kind, TKVAskHandler Handler);
    TKVAskAnswer Ask(const TKVAskRequest &Request) override;

private:
    std::mutex FLock;
    std::map<TKVAskKind, TKVAskHandler> FHandlers;
};

// Answers from a script, in order, and records every request. Thread-safe.
// When the script runs out it answers with the fallback (Cancel unless set).
class TKVScriptedAsker : public IKVAsker
{
public:
    void Push(TKVAskAnswer Answer);
    void Push(int Code, const QString &Text = QString(), bool ApplyToAll = false);
    void SetFallback(TKVAskAnswer Answer);
    TKVAskAnswer Ask(const TKVAskRequest &Request) override;

    std::vector<TKVAskRequest> Requests() const;
    int Count() const;

private:
    mutable std::mutex FLock;
    std::deque<TKVAskAnswer> FScript;
    TKVAskAnswer FFallback;
    std::vector<TKVAskRequest> FRequests;
};

} // namespace Korvabine
