#include <cstdio>

int main(int, char**) {
    std::fputs("Cadrell Quor: the editor's windows are not built yet.\n", stderr);
    return 0;
}
