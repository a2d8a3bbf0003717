/*
 * Identifiers by which the tray code finds its resources and commands.
 */
#pragma once

#define IDD_TRAY 102
#define IDR_TRAYMENU 129
#define IDI_TRAY 128
#define ID_TRAY_EXIT 32773
#define ID_TRAY_OPEN 32774
