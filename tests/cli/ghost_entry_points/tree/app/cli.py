def main_command():
    pass


def unlisted_command():
    pass
