#pragma once
// Combo box kit: turns a string field into a field with a drop-down list of texts. The field keeps
// its value and callbacks; choosing a list entry puts its text into the field and commits it.
#include <cstddef>

// COMBO_ATTR_VISIBLE shows or hides the field together with its drop-down list, button and label.
enum { COMBO_ATTR_TEXT_BGCOLOR = 1, COMBO_ATTR_NUM_ITEMS = 2, COMBO_ATTR_DIMMED = 3, COMBO_ATTR_VISIBLE = 4 };
enum { COMBO_ERR_NOT_A_COMBO = -1, COMBO_ERR_BAD_INDEX = -2, COMBO_ERR_BAD_CONTROL = -3 };

int Combo_NewComboBox(int panel, int control);
int Combo_DiscardComboBox(int panel, int control);
int Combo_SetComboAttribute(int panel, int control, int attribute, int value);
int Combo_GetComboAttribute(int panel, int control, int attribute, int* value);
// index -1 appends. Returns 0 or a negative code.
int Combo_InsertComboItem(int panel, int control, int index, const char* text);
// Deletes count items from index (count -1: to the end).
int Combo_DeleteComboItem(int panel, int control, int index, int count);
// The index of the item whose text equals value, -1 when none; returns 0 or a negative code.
int Combo_GetIndexFromValue(int panel, int control, int* index, const char* value);
// Copies item index's text into value (at most size - 1 bytes and a NUL).
int Combo_GetValueFromIndex(int panel, int control, int index, char* value, std::size_t size);
template <std::size_t N> int Combo_GetValueFromIndex(int panel, int control, int index, char (&value)[N]) {
    return Combo_GetValueFromIndex(panel, control, index, value, N);
}
