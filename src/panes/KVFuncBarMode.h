#pragma once
// Which texts the function-key bar shows: its own, or those of the Alt or Ctrl key held in a pane.

enum class TKVFuncBarMode : int { fbmNormal = 0, fbmAlt = 1, fbmCtrl = 2 };
using enum TKVFuncBarMode;
