def load_csv_plugin():
    pass


def load_json_plugin():
    pass
