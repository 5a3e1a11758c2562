// switcher/resource.h: resource ids of langtoggle.
#pragma once

#define IDD_SWITCHER 102
#define IDR_MAINFRAME 128

#define IDC_MALE 1000
#define IDC_FEMALE 1001
#define IDC_RES_800 1002
#define IDC_RES_1024 1003

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
