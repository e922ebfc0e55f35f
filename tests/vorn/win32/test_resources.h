/* Ids of the templates of test_resources.rc. */
#ifndef ORVANE_TEST_RESOURCES_H
#define ORVANE_TEST_RESOURCES_H

/* Control ids, looked up by the window tests through getControlRect, control and
   SendDlgItemMessage. */
#define IDC_TEST_LABEL 100
#define IDC_TEST_BUTTON 101
#define IDC_TEST_PLACEHOLDER 102
#define IDC_TEST_EDIT 103
#define IDC_TEST_CHECK 104
#define IDC_TEST_BELOW 105

/* Menu command ids, a range apart from the control ids. */
#define IDM_TEST_OPEN 201
#define IDM_TEST_RECENT 202
#define IDM_TEST_ABOUT 203
#define IDM_TEST_INDEX 204

#endif
