#include "WinMain.h"

int main() {
    return WinMain();
}
