# coding: shift_jis
X = "あ"
