// Program entry: the main window does the whole start-up; this only runs it.
#include "core/KorvabineStartup.h"
#include "main/formMain.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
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
