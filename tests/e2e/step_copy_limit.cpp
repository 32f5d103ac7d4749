// The least work one step of the walk can cost: the bytes of the two cells a
// step changes copied twice (into the board picture, then onto the screen),
// row by row between screen-sized pictures at the cells' places. Prints the
// seconds one step takes.
//   step_copy_limit WIDTH HEIGHT
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int Grid = 8;
constexpr int Steps = 4000;

void CopyCell(std::uint32_t* dest, const std::uint32_t* source, int width, int left, int top, int tileW, int tileH,
              int fromLeft, int fromTop) {
    for (int y = 0; y < tileH; ++y)
        std::memcpy(dest + std::size_t(top + y) * width + left, source + std::size_t(fromTop + y) * width + fromLeft,
                    std::size_t(tileW) * sizeof(std::uint32_t));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: step_copy_limit WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int tileW = width / Grid;
    const int tileH = height / Grid;
    std::vector<std::uint32_t> board(std::size_t(width) * height, 0x123456);
    std::vector<std::uint32_t> screen(std::size_t(width) * height, 0x654321);
    std::uint32_t state = 1;
    int col = 0;
    int row = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Steps; ++i) {
        state = state * 134775813u + 1;
        const int newCol = (col + 1 + int(state >> 30)) % Grid;
        const int newRow = (row + 1 + int((state >> 27) & 3)) % Grid;
        const int oldLeft = col * tileW, oldTop = row * tileH, newLeft = newCol * tileW, newTop = newRow * tileH;
        // Into the board picture: the piece slides into the old cell, the tile covers the new one.
        CopyCell(board.data(), board.data(), width, oldLeft, oldTop, tileW, tileH, newLeft, newTop);
        CopyCell(board.data(), screen.data(), width, newLeft, newTop, tileW, tileH, 0, 0);
        // Onto the screen: both changed cells.
        CopyCell(screen.data(), board.data(), width, oldLeft, oldTop, tileW, tileH, oldLeft, oldTop);
        CopyCell(screen.data(), board.data(), width, newLeft, newTop, tileW, tileH, newLeft, newTop);
        col = newCol;
        row = newRow;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.9f %u\n", seconds / Steps, board[std::size_t(state) % board.size()] & 1);
    return 0;
}
