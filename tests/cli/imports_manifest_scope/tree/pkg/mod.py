import other.util
import tool
import leftpad
