# load the settings
import json

# parse the file
def load(path):
    try:
        return json.load(open(path))
    except Exception:
        pass
