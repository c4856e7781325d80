# prose comment here
