#pragma once
// The dynamic DGR open: one diagram file as SGF text with its numbered stones as one line of
// moves in number order (each in its stone's colour, no passes for gaps), the other stones as
// setup, the whole stored grid as the board (no trimming) and the marks of the DGR mark table.
// Errors carry this open's own texts.
#include <QByteArray>
#include <QString>

namespace eklo::problems::input {

// Bijective base 26 over "a".."z": 0 "a", 25 "z", 26 "aa", 27 "ab".
QString dgr_dynamic_letters(int n);
// core::ValueError "Файл DGR слишком короткий", "Неверный формат DGR (checkcode)", "Неверный размер
// элемента в DGR", "Некорректные размеры в заголовке DGR", "Не удалось прочитать массив элементов DGR".
QString dgr_dynamic_sgf_text(const QByteArray &bytes);

} // namespace eklo::problems::input
