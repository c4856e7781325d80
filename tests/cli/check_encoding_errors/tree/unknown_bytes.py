# coding: klingon
BAD = "é"
