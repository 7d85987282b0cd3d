#pragma once
// Message numbers that background work posts to the main window's message trap.

#include "core/QELCore.h"

constexpr quint32 KVM_FILEOPERATIONDONE = Nqelcore::WM_USER + 1;
constexpr quint32 KVM_APPLYSETTINGS = Nqelcore::WM_USER + 2;
constexpr quint32 KVM_SHORTCUTCHANGED = Nqelcore::WM_USER + 5;
constexpr quint32 KVM_FTPTRANSFERDONE = Nqelcore::WM_USER + 10;
constexpr quint32 KVM_SHCHANGENOTIFY = Nqelcore::WM_APP + 10;
