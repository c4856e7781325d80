from PySide6.QtCore import QObject

text = QObject().toString()
