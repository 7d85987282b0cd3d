// Program entry: the main window does the whole start-up; this only runs it.
#include "core/KorvabineStartup.h"
#include "main/KVCommandRules.h"
#include "main/formMain.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    // "--help" needs no window, nor a display to open one on.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (Korvabine::KVParseStartArguments(arguments, nullptr).Help) {
        std::fputs(Korvabine::KVStartHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    EnableDEP();
    QApplication app(argc, argv);
    std::unique_ptr<TfMain> window;
    const int code = Korvabine::KVRunProgram(app, [&] {
        window = std::make_unique<TfMain>(QApplication::arguments());
        if (!window->FAbortStart) window->show();
        return window->FAbortStart;
    });
    window.reset();
    return code;
}
