#pragma once

// The ZIP tool's picture sizes.
namespace compactra::ziptool {

// 70 % of the width, never below 1, no upper limit.
int pictureTargetWidth(int width);

} // namespace compactra::ziptool
