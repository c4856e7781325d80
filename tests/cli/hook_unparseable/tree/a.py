# prose comment
def (:
