import app.web.forms
from . import nothing_here
