// Program entry. The main window is not built yet, so the program says so plainly and stops.
#include <cstdio>

int main()
{
    std::fprintf(stderr,
                 "korvabine: the main window is not built yet; only the libraries and their tests exist.\n");
    return 1;
}
