// Resource ids of the executable, shared by keelwright.rc and the code.
#pragma once

#define IDI_APP 1             // icon group 1: the application icon
#define IDI_APP_IMAGE 30001   // the one image of that group
#define IDC_LINK_POINTER 101  // the pointer over the web link

#define IDC_COMMAND1 1001
#define IDC_COMMAND2 1002
#define IDC_LABEL1 1003
#define IDC_LABEL2 1004
